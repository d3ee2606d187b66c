#include "watchdogread.h"

#include "clientcontract.h"

namespace {

constexpr WatchdogToken kTokens[] = {WatchdogToken::Show, WatchdogToken::TestCrash};

}  // namespace

QByteArray watchdogTokenText(WatchdogToken token)
{
    switch (token) {
    case WatchdogToken::Show:
        return QByteArray(ClientContract::kShowCommand);
    case WatchdogToken::TestCrash:
        return QByteArray(ClientContract::kTestCrashCommand);
    }
    return QByteArray();
}

QList<WatchdogToken> splitWatchdogRead(const QByteArray &bytes)
{
    QList<WatchdogToken> tokens;
    int at = 0;
    while (at < bytes.size()) {
        bool matched = false;
        for (WatchdogToken token : kTokens) {
            const QByteArray text = watchdogTokenText(token);
            if (bytes.size() - at >= text.size() && bytes.mid(at, text.size()) == text) {
                tokens.append(token);
                at += text.size();
                matched = true;
                break;
            }
        }
        if (!matched) {
            break;
        }
    }
    return tokens;
}
