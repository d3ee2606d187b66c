/*
 * Formats a timestamp as a dump file name with plain integer arithmetic, using no locale,
 * allocation or time library. fileName splits the shifted time into days and seconds,
 * civilFromDays turns the days into a date, and putNumber writes each field and returns the
 * position after it.
 */
#include "crashdump/crashdump.h"

namespace crashdump {

namespace {

// Civil date of a day count since 1970-01-01 (proleptic Gregorian calendar),
// in integer arithmetic only, so it can run in a signal handler.
void civilFromDays(long long days, long long &year, int &month, int &day)
{
    // Counts from 0000-03-01, so the leap day falls at the end of a year. Day 0 becomes 719468:
    // era 4, year of era 369, day of year 306, month index 10, hence 1970-01-01.
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long dayOfEra = days - era * 146097;
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long monthIndex = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

// Zero-pads to exactly the given digits; higher digits are dropped and negative values become
// zeros.
char *putNumber(char *out, long long value, int digits)
{
    if (value < 0) {
        value = 0;
    }
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return out + digits;
}

}  // namespace

void fileName(std::time_t when, long utcOffsetSeconds, char *out)
{
    const long long local = static_cast<long long>(when) + utcOffsetSeconds;
    long long days = local / 86400;
    long long seconds = local % 86400;
    // Division truncates toward zero, so times before 1970 need this step: -1 becomes day -1,
    // second 86399, which is 23:59:59 on 1969-12-31.
    if (seconds < 0) {
        seconds += 86400;
        --days;
    }
    long long year = 0;
    int month = 0;
    int day = 0;
    civilFromDays(days, year, month, day);
    char *p = putNumber(out, year, 4);
    *p++ = '-';
    p = putNumber(p, month, 2);
    *p++ = '-';
    p = putNumber(p, day, 2);
    *p++ = '-';
    p = putNumber(p, seconds / 3600, 2);
    *p++ = '-';
    p = putNumber(p, seconds / 60 % 60, 2);
    *p++ = '-';
    p = putNumber(p, seconds % 60, 2);
    const char suffix[] = ".dmp";
    // The array includes its terminating zero, so this loop also ends the string: 19 + 5 = 24
    // bytes.
    for (char c : suffix) {
        *p++ = c;
    }
}

}  // namespace crashdump
