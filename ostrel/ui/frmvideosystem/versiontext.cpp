#include "versiontext.h"

#include <QByteArray>

#include <climits>

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool readInto(const QString &text, VersionNumbers &numbers)
{
    const QByteArray s = text.toUpper().toUtf8();
    const int n = s.size();
    if (n == 0) {
        return false;
    }
    if (s[0] != 'V') {
        return true;
    }
    int pos = 1;
    for (int place = 0; place < 4; ++place) {
        if (place > 0) {
            if (pos >= n || s[pos] != '.') {
                return true;
            }
            ++pos;
        }
        while (pos < n && isSpace(s[pos])) {
            ++pos;
        }
        if (pos >= n) {
            // The end before the first number is an input failure.
            return place > 0;
        }
        bool negative = false;
        if (s[pos] == '+' || s[pos] == '-') {
            negative = s[pos] == '-';
            ++pos;
        }
        if (pos >= n || !isDigit(s[pos])) {
            return true;
        }
        long long value = 0;
        while (pos < n && isDigit(s[pos])) {
            value = value * 10 + (s[pos] - '0');
            if (value > static_cast<long long>(INT_MAX) + 1) {
                return false;
            }
            ++pos;
        }
        if (negative) {
            value = -value;
        }
        if (value > INT_MAX || value < INT_MIN) {
            return false;
        }
        numbers[size_t(place)] = int(value);
    }
    return true;
}

}  // namespace

bool readVersionText(const QString &text, VersionNumbers &numbers)
{
    VersionNumbers read{0, 0, 0, 0};
    const bool readable = readInto(text, read);
    numbers = readable ? read : VersionNumbers{0, 0, 0, 0};
    return readable;
}

int compareVersions(const VersionNumbers &a, const VersionNumbers &b)
{
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) {
            return a[i] < b[i] ? -1 : 1;
        }
    }
    return 0;
}
