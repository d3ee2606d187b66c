// The watchdog's decisions that need no event loop: what an exit means, the
// restart pauses, the control messages, the skip-login token, the build time
// and who is at the other end of a socket.
#include <QSet>

#include <limits>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include "buildstamp.h"
#include "clientcontract.h"
#include "controlmessage.h"
#include "exitpolicy.h"
#include "peercredentials.h"
#include "restartbackoff.h"
#include "skiplogingate.h"

namespace {

// The last field is the expected answer of nextStartSkipsLogin() for a client that had logged in.
// For one that had not, the loop expects false whatever the row.
struct ExitRow {
    int code;
    QProcess::ExitStatus status;
    ExitAction action;
    bool skipWhenLoggedIn;
};

TEST(ExitPolicy, TableOfEndings)
{
    // Logout and language switch appear in two forms because an exit status keeps the low eight
    // bits: 773 - 3 * 256 = 5 and 774 - 768 = 6. Their neighbours 7 and 775 must stay plain exits.
    const ExitRow rows[] = {
        {9, QProcess::CrashExit, ExitAction::RestartAfterCrash, true},
        {0, QProcess::CrashExit, ExitAction::RestartAfterCrash, true},
        {773, QProcess::CrashExit, ExitAction::RestartAfterCrash, true},  // the crash test comes first
        {774, QProcess::CrashExit, ExitAction::RestartAfterCrash, true},
        {773, QProcess::NormalExit, ExitAction::RestartAfterLogout, false},
        {774, QProcess::NormalExit, ExitAction::SwitchLanguage, true},
        // What a Linux parent sees of 773 and 774.
        {5, QProcess::NormalExit, ExitAction::RestartAfterLogout, false},
        {6, QProcess::NormalExit, ExitAction::SwitchLanguage, true},
        {0, QProcess::NormalExit, ExitAction::Quit, false},
        {1, QProcess::NormalExit, ExitAction::Quit, false},
        {7, QProcess::NormalExit, ExitAction::Quit, false},
        {-1, QProcess::NormalExit, ExitAction::Quit, false},
        {775, QProcess::NormalExit, ExitAction::Quit, false},
        {255, QProcess::NormalExit, ExitAction::Quit, false},
    };
    for (const ExitRow &row : rows) {
        SCOPED_TRACE(testing::Message() << "code " << row.code << " status " << row.status);
        const ExitAction action = exitActionFor(row.code, row.status);
        EXPECT_EQ(action, row.action);
        EXPECT_EQ(nextStartSkipsLogin(action, true), row.skipWhenLoggedIn);
        // A client that never said it was logged in never hands a login on.
        EXPECT_FALSE(nextStartSkipsLogin(action, false));
    }
}

TEST(RestartBackoff, EarlyCrashesDoubleUpToTheMaximum)
{
    RestartBackoff backoff;  // the watchdog's own bounds
    // Doubling 16000 would give 32000, which is cut to 30000 and stays there. One object serves
    // the whole loop, since each call moves it a step on.
    const int expected[] = {1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000};
    for (int delay : expected) {
        EXPECT_EQ(backoff.nextDelayMs(0), delay);
    }
}

TEST(RestartBackoff, LongRunStartsAtOnceAndResets)
{
    struct Row {
        qint64 uptimeMs;
        int delayMs;
    };
    // First delay 10, maximum 40, and 500 ms as the uptime from which a run counts as long. So 499
    // is still early and gets the capped 40, while 500 gets 0 and puts the next early crash back
    // to 10.
    RestartBackoff backoff(BackoffBounds{10, 40, 500});
    const Row rows[] = {
        {0, 10},   {100, 20}, {499, 40}, {10, 40},  // early crashes
        {500, 0},                                   // ran long enough: at once, count afresh
        {1, 10},   {2, 20},
        {100000, 0}, {0, 10},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(backoff.nextDelayMs(row.uptimeMs), row.delayMs) << "uptime " << row.uptimeMs;
    }
}

TEST(RestartBackoff, OddBoundsStaySane)
{
    // Twice zero is zero, so a first delay of 0 stays there and does not climb towards the
    // maximum.
    RestartBackoff none(BackoffBounds{0, 30000, 60000});
    EXPECT_EQ(none.nextDelayMs(0), 0);
    EXPECT_EQ(none.nextDelayMs(0), 0);

    // 1 << 30 doubled is 2147483648, one more than an int holds. The step must end at the maximum
    // without computing that value in an int, where overflow is undefined.
    RestartBackoff huge(BackoffBounds{1 << 30, std::numeric_limits<int>::max(), 60000});
    EXPECT_EQ(huge.nextDelayMs(0), 1 << 30);
    EXPECT_EQ(huge.nextDelayMs(0), std::numeric_limits<int>::max());
    EXPECT_EQ(huge.nextDelayMs(0), std::numeric_limits<int>::max());

    RestartBackoff inverted(BackoffBounds{500, 100, 60000});  // maximum below the first: the first holds
    EXPECT_EQ(inverted.nextDelayMs(0), 500);
    EXPECT_EQ(inverted.nextDelayMs(0), 500);
}

struct MessageRow {
    const char *name;
    QByteArray bytes;
    ControlMessage::Kind kind;
    QByteArray token;
};

TEST(ControlMessage, TableOfInputs)
{
    const QByteArray token = "0123456789abcdef0123456789ABCDEF";
    // Incomplete means that the bytes so far could still grow into a control message; the first
    // byte that rules this out gives NotControl. Thus "SKIP:0123456789abcdeg" is refused at the
    // "g", well short of 32 digits. Bytes after a whole message do not matter. The zero-byte row
    // passes its length, as the text would otherwise end before the zero.
    const MessageRow rows[] = {
        {"nothing yet", "", ControlMessage::Incomplete, ""},
        {"start of LOGGED_IN", "LOGG", ControlMessage::Incomplete, ""},
        {"LOGGED_IN", "LOGGED_IN", ControlMessage::LoggedIn, ""},
        {"LOGGED_IN and more", "LOGGED_INSHOW_CMD", ControlMessage::LoggedIn, ""},
        {"lower case", "logged_in", ControlMessage::NotControl, ""},
        {"start of SKIP", "SKI", ControlMessage::Incomplete, ""},
        {"prefix only", "SKIP:", ControlMessage::Incomplete, ""},
        {"half a token", "SKIP:0123456789abcdef", ControlMessage::Incomplete, ""},
        {"whole token", "SKIP:" + token, ControlMessage::SkipRequest, token},
        {"token and more", "SKIP:" + token + "ffff", ControlMessage::SkipRequest, token},
        {"not hex", "SKIP:0123456789abcdeg", ControlMessage::NotControl, ""},
        {"space in token", "SKIP: 0123", ControlMessage::NotControl, ""},
        {"zero byte", QByteArray("SKIP:\0", 6), ControlMessage::NotControl, ""},
        {"show command", "SHOW_CMD", ControlMessage::NotControl, ""},
        {"other", "HELLO", ControlMessage::NotControl, ""},
        {"over the limit", QByteArray(65, 'L'), ControlMessage::NotControl, ""},
        {"message then junk over the limit", "LOGGED_IN" + QByteArray(100, 'x'), ControlMessage::LoggedIn, ""},
    };
    for (const MessageRow &row : rows) {
        SCOPED_TRACE(row.name);
        const ControlMessage message = ControlMessage::parse(row.bytes);
        EXPECT_EQ(message.kind, row.kind);
        EXPECT_EQ(message.token, row.token);
    }
}

TEST(ControlMessage, SameVerdictWhateverTheReadsWere)
{
    const QByteArray whole = "SKIP:00112233445566778899aabbccddeeff";
    // The message has 5 + 32 = 37 bytes, so the prefixes of 0 to 36 bytes are undecided and the
    // last byte settles it.
    for (int end = 0; end < whole.size(); ++end) {
        EXPECT_EQ(ControlMessage::parse(whole.left(end)).kind, ControlMessage::Incomplete) << end;
    }
    EXPECT_EQ(ControlMessage::parse(whole).kind, ControlMessage::SkipRequest);
}

TEST(SkipLoginGate, TokenIsFreshHexAndGoodOnce)
{
    SkipLoginGate gate;
    // Before any token is issued, an empty one must not pass as equal to the gate's empty state.
    EXPECT_FALSE(gate.spend(QByteArray()));
    QSet<QByteArray> seen;
    for (int i = 0; i < 100; ++i) {
        const QByteArray token = gate.issue();
        ASSERT_EQ(token.size(), ClientContract::kSkipLoginTokenHexDigits);
        EXPECT_EQ(ControlMessage::parse("SKIP:" + token).kind, ControlMessage::SkipRequest);
        // The gate issues lower case, although the parser accepts upper-case digits as well.
        EXPECT_EQ(token, token.toLower());
        seen.insert(token);
    }
    EXPECT_EQ(seen.size(), 100);

    const QByteArray token = gate.issue();
    QByteArray wrong = token;
    // Changing one digit keeps the length and the alphabet right, so nothing but the comparison
    // with the issued token can refuse it.
    wrong[0] = wrong[0] == '0' ? '1' : '0';
    EXPECT_FALSE(gate.spend(wrong));
    EXPECT_FALSE(gate.spend(token.left(16)));
    // A token made of digits alone equals its upper-case form and would be accepted here, spending
    // it too early. In that rare case the wrong token is tried instead.
    EXPECT_FALSE(gate.spend(token.toUpper() == token ? wrong : token.toUpper()));
    EXPECT_TRUE(gate.spend(token));   // a wrong guess did not burn it
    EXPECT_FALSE(gate.spend(token));  // spent
    EXPECT_FALSE(gate.hasToken());

    // Issuing again makes the earlier token worthless. The later one would still be good, so its
    // refusal at the end is the work of clear().
    const QByteArray replaced = gate.issue();
    const QByteArray current = gate.issue();
    EXPECT_FALSE(gate.spend(replaced));
    gate.clear();
    EXPECT_FALSE(gate.spend(current));
}

TEST(BuildStamp, CompilerTexts)
{
    struct Row {
        const char *date;
        const char *time;
        const char *text;
    };
    // The compiler pads a one-digit day with a space, so "Dec  5 2025" must come out as
    // "2025-12-05". A date that does not exist gives an empty text.
    const Row rows[] = {
        {"Dec  5 2025", "08:01:02", "2025-12-05 08:01:02"},
        {"Mar  4 2025", "05:06:07", "2025-03-04 05:06:07"},
        {"Jan 31 2024", "23:59:59", "2024-01-31 23:59:59"},
        {"Feb 29 2024", "00:00:00", "2024-02-29 00:00:00"},
        {"Feb 29 2023", "00:00:00", ""},  // no such day
        {"", "", ""},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(buildTimeText(row.date, row.time), QString::fromLatin1(row.text)) << row.date;
    }
    EXPECT_FALSE(buildTimeText(__DATE__, __TIME__).isEmpty());
}

TEST(PeerCredentials, KernelTellsPidAndUser)
{
    // This process holds both ends, so the peer of pair[0] is the process itself and the expected
    // pid and user are known.
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    const PeerCredentials peer = PeerCredentials::of(pair[0]);
    EXPECT_TRUE(peer.valid);
    EXPECT_EQ(peer.pid, ::getpid());
    EXPECT_EQ(peer.uid, ::geteuid());
    ::close(pair[0]);
    ::close(pair[1]);

    // Two ways to have no peer: -1 is no descriptor at all, while the pipe below is open and
    // readable but not a socket.
    EXPECT_FALSE(PeerCredentials::of(-1).valid);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    EXPECT_FALSE(PeerCredentials::of(pipeFds[0]).valid);  // no socket
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
}

}  // namespace
