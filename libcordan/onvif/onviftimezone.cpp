#include "onvif/onviftimezone.h"

#include <QDate>

#include <cctype>
#include <string>

namespace OnvifTimeZone {

namespace {

constexpr int kHour = 3600;
constexpr int kMaxZoneText = 128;

// When daylight saving begins or ends: day `kind` of the year at `time`
// seconds of local time.
struct Transition {
    enum Kind { Julian1, Julian0, MonthWeekDay } kind = MonthWeekDay;
    int day = 0;  // Julian1: 1..365 (no 29 Feb), Julian0: 0..365
    int month = 0, week = 0, weekday = 0;  // MonthWeekDay: m 1..12, w 1..5 (5 = last), d 0..6 (0 = Sunday)
    int time = 2 * kHour;
};

struct Zone {
    int stdOffset = 0;  // POSIX sign: seconds west of Greenwich
    bool hasDst = false;
    int dstOffset = 0;
    Transition start, end;
};

class Reader {
public:
    explicit Reader(const std::string& text) : s_(text) {}
    bool atEnd() const { return i_ >= s_.size(); }
    char peek() const { return atEnd() ? '\0' : s_[i_]; }
    bool take(char c) {
        if (peek() != c) return false;
        ++i_;
        return true;
    }

    // A zone name: three or more letters, or <...> of letters, digits, '+' and '-'.
    bool name() {
        if (take('<')) {
            size_t n = 0;
            while (!atEnd() && peek() != '>') {
                const char c = peek();
                if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-') return false;
                ++i_;
                ++n;
            }
            return take('>') && n >= 3;
        }
        size_t n = 0;
        while (std::isalpha(static_cast<unsigned char>(peek()))) {
            ++i_;
            ++n;
        }
        return n >= 3;
    }

    bool number(int maxDigits, int* value) {
        int v = 0, n = 0;
        while (n < maxDigits && std::isdigit(static_cast<unsigned char>(peek()))) {
            v = v * 10 + (s_[i_++] - '0');
            ++n;
        }
        if (n == 0) return false;
        *value = v;
        return true;
    }

    // [+|-]hh[:mm[:ss]] in seconds; hours up to `maxHours`.
    bool clock(int maxHours, int* seconds) {
        int sign = 1;
        if (take('-'))
            sign = -1;
        else
            take('+');
        int h = 0, m = 0, sec = 0;
        if (!number(3, &h) || h > maxHours) return false;
        if (take(':') && (!number(2, &m) || m > 59)) return false;
        if (take(':') && (!number(2, &sec) || sec > 59)) return false;
        *seconds = sign * (h * kHour + m * 60 + sec);
        return true;
    }

    bool transition(Transition* t) {
        if (take('J')) {
            t->kind = Transition::Julian1;
            if (!number(3, &t->day) || t->day < 1 || t->day > 365) return false;
        } else if (take('M')) {
            t->kind = Transition::MonthWeekDay;
            if (!number(2, &t->month) || t->month < 1 || t->month > 12 || !take('.')) return false;
            if (!number(1, &t->week) || t->week < 1 || t->week > 5 || !take('.')) return false;
            if (!number(1, &t->weekday) || t->weekday > 6) return false;
        } else {
            t->kind = Transition::Julian0;
            if (!number(3, &t->day) || t->day > 365) return false;
        }
        // Times may run from -167 to 167 hours (the extension of RFC 8536).
        if (take('/') && !clock(167, &t->time)) return false;
        return true;
    }

private:
    const std::string& s_;
    size_t i_ = 0;
};

bool parse(const QString& text, Zone* zone) {
    if (text.isEmpty() || text.size() > kMaxZoneText) return false;
    const std::string s = text.toStdString();
    Reader r(s);
    if (!r.name() || !r.clock(24, &zone->stdOffset)) return false;
    if (r.atEnd()) return true;
    if (!r.name()) return false;
    zone->hasDst = true;
    zone->dstOffset = zone->stdOffset - kHour;
    if (!r.atEnd() && r.peek() != ',' && !r.clock(24, &zone->dstOffset)) return false;
    if (r.atEnd()) {
        // No rule: the rule most systems assume (second Sunday of March to
        // first Sunday of November).
        zone->start.month = 3, zone->start.week = 2;
        zone->end.month = 11, zone->end.week = 1;
        return true;
    }
    return r.take(',') && r.transition(&zone->start) && r.take(',') && r.transition(&zone->end) && r.atEnd();
}

// Local midnight of the transition day in `year`, as a date.
QDate transitionDate(const Transition& t, int year) {
    switch (t.kind) {
    case Transition::Julian1: {
        // Day n of 365: 29 February is never counted.
        QDate d = QDate(year, 1, 1).addDays(t.day - 1);
        if (QDate::isLeapYear(year) && t.day >= 60) d = d.addDays(1);
        return d;
    }
    case Transition::Julian0:
        return QDate(year, 1, 1).addDays(t.day);
    case Transition::MonthWeekDay:
        break;
    }
    const QDate first(year, t.month, 1);
    const int firstWeekday = first.dayOfWeek() % 7;  // 0 = Sunday
    QDate d = first.addDays((t.weekday - firstWeekday + 7) % 7 + 7 * (t.week - 1));
    while (d.month() != t.month) d = d.addDays(-7);  // week 5: the last one
    return d;
}

// The UTC moment of a transition given in local time with `offset` (POSIX sign).
qint64 transitionUtc(const Transition& t, int year, int offset) {
    const QDateTime midnight(transitionDate(t, year), QTime(0, 0), Qt::UTC);
    return midnight.toSecsSinceEpoch() + t.time + offset;
}

}  // namespace

bool utcOffset(const QString& zoneText, const QDateTime& utc, int* seconds) {
    Zone zone;
    if (!parse(zoneText, &zone) || !utc.isValid()) return false;
    int offset = zone.stdOffset;
    if (zone.hasDst) {
        const qint64 t = utc.toSecsSinceEpoch();
        const int year = utc.toUTC().addSecs(-zone.stdOffset).date().year();
        const qint64 start = transitionUtc(zone.start, year, zone.stdOffset);
        const qint64 end = transitionUtc(zone.end, year, zone.dstOffset);
        // Southern zones have their summer across the new year.
        const bool inDst = start < end ? (t >= start && t < end) : (t < end || t >= start);
        if (inDst) offset = zone.dstOffset;
    }
    *seconds = -offset;
    return true;
}

}  // namespace OnvifTimeZone
