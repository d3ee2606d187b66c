#include "core_base/softwareversion.h"

#include <cctype>
#include <climits>

namespace {

// One %d: optional white space, optional sign, at least one digit.
bool readNumber(const char* text, size_t capacity, size_t& pos, int& out) {
    while (pos < capacity && text[pos] != '\0' && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
    bool negative = false;
    if (pos < capacity && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    long long value = 0;
    bool any = false;
    while (pos < capacity && text[pos] >= '0' && text[pos] <= '9') {
        any = true;
        if (value <= INT_MAX) value = value * 10 + (text[pos] - '0');
        ++pos;
    }
    if (!any) return false;
    if (negative) value = -value;
    out = static_cast<int>(value > INT_MAX ? INT_MAX : (value < INT_MIN ? INT_MIN : value));
    return true;
}

}  // namespace

SoftwareVersion parseSoftwareVersion(const char* text, size_t capacity) {
    int parts[3] = {0, 0, 0};
    SoftwareVersion result;
    size_t pos = 0;
    if (text && capacity > 0 && text[0] == 'V') {
        pos = 1;
        for (int i = 0; i < 3; ++i) {
            if (i > 0) {
                if (pos >= capacity || text[pos] != '.') break;
                ++pos;
            }
            if (!readNumber(text, capacity, pos, parts[i])) break;
            if (i == 0) result.parsed = true;
        }
    }
    result.version = QVersionNumber(parts[0], parts[1], parts[2]);
    return result;
}
