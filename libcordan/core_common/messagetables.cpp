#include "core_common/messagetables.h"

#include <cstddef>

namespace msgps {

namespace {

template <size_t N>
const char* lookup(const char* const (&table)[N], int index) {
    if (index < 0 || static_cast<size_t>(index) >= N) return nullptr;
    return table[index];
}

const char* const kPositions[] = {"Left Top", "Left Bottom", "Right Top", "Right Bottom"};

const char* const kDateFormats[] = {"YYYY-MM-DD", "YYYY/MM/DD", "MM-DD-YYYY",
                                    "MM/DD/YYYY", "DD-MM-YYYY", "DD/MM/YYYY"};

const char* const kHourFormats[] = {"12", "24"};

// The cameras know these languages by name; the other slots are reserved and
// go out empty.
const char* const kLanguages[] = {"SimplifiedChinese", "English", "Korean", "TraditionalChinese", "Russian",
                                  "", "", "", "", "", "", "", "Turkish", ""};

const char* const kTimeZones[] = {
    "UTC-12:00", "UTC-11:00", "UTC-10:00", "UTC-09:00", "UTC-08:00", "UTC-07:00", "UTC-06:00",
    "UTC-05:00", "UTC-04:30", "UTC-04:00", "UTC-03:30", "UTC-03:00", "UTC-02:00", "UTC-01:00",
    "UTC+00:00", "UTC+01:00", "UTC+02:00", "UTC+03:00", "UTC+03:30", "UTC+04:00", "UTC+04:30",
    "UTC+05:00", "UTC+05:30", "UTC+05:45", "UTC+06:00", "UTC+06:30", "UTC+07:00", "UTC+08:00",
    "UTC+09:00", "UTC+09:30", "UTC+10:00", "UTC+11:00", "UTC+12:00", "UTC+13:00"};

static_assert(sizeof kTimeZones / sizeof kTimeZones[0] == 34, "34 time zones");
static_assert(sizeof kLanguages / sizeof kLanguages[0] == 14, "14 language slots");

}  // namespace

const char* positionText(int index) {
    return lookup(kPositions, index);
}
const char* dateFormatText(int index) {
    return lookup(kDateFormats, index);
}
const char* hourFormatText(int index) {
    return lookup(kHourFormats, index);
}
const char* languageText(int index) {
    return lookup(kLanguages, index);
}
const char* timeZoneText(int index) {
    return lookup(kTimeZones, index);
}

}  // namespace msgps
