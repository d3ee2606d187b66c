#include "controlmessage.h"

#include <cstring>

#include "clientcontract.h"

namespace {

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Whether `received` and `word` agree on their common length.
bool agrees(const QByteArray &received, const char *word)
{
    const int n = qMin(received.size(), static_cast<int>(std::strlen(word)));
    return std::memcmp(received.constData(), word, static_cast<size_t>(n)) == 0;
}

}  // namespace

ControlMessage ControlMessage::parse(const QByteArray &received)
{
    using namespace ClientContract;
    ControlMessage message;
    // No message is longer than the limit, so past it nothing is incomplete.
    if (received.size() > kMaxControlBytes) {
        message = parse(received.left(kMaxControlBytes));
        if (message.kind == Incomplete) {
            message.kind = NotControl;
        }
        return message;
    }

    const int loggedInLength = static_cast<int>(std::strlen(kLoggedIn));
    if (agrees(received, kLoggedIn)) {
        message.kind = received.size() >= loggedInLength ? LoggedIn : Incomplete;
        return message;
    }

    const int prefixLength = static_cast<int>(std::strlen(kSkipRequestPrefix));
    if (!agrees(received, kSkipRequestPrefix)) {
        message.kind = NotControl;
        return message;
    }
    if (received.size() < prefixLength) {
        return message;  // Incomplete
    }
    const int tokenEnd = prefixLength + kSkipLoginTokenHexDigits;
    for (int i = prefixLength; i < qMin(received.size(), tokenEnd); ++i) {
        if (!isHexDigit(received.at(i))) {
            message.kind = NotControl;
            return message;
        }
    }
    if (received.size() >= tokenEnd) {
        message.kind = SkipRequest;
        message.token = received.mid(prefixLength, kSkipLoginTokenHexDigits);
    }
    return message;
}
