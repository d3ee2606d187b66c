/*
 * Pins the exact masked form of phone numbers, mail addresses, IP addresses and long ids, using
 * the shared default Desensitizer. One table sends free text through the automatic pass, which has
 * to find the sensitive parts itself; the next calls single operations with a Config or explicit
 * keep counts; the last asks the yes or no recognisers. Rows that come back unchanged matter as
 * much as the masked ones, since they mark where a pattern stops matching.
 */
#include "logs/desensitizer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace pellwin::logs {
namespace {

// Ids keep more at each end as they grow: 18 characters keep 4 and 4 around 10 stars, 24 keep 6
// and 6 around 12, 32 keep 8 and 8 around 16. A landline without a dash is split after four
// digits, so 01012345678 gains a dash and becomes 0101-2345*78.
TEST(DesensitizeText, EdgeList) {
    const Desensitizer& d = DefaultDesensitizer();
    struct Row {
        const char* in;
        const char* want;
    } rows[] = {
        {"call 13812345678 now", "call 138****5678 now"},
        {"call 138-1234-5678 now", "call 138****5678 now"},
        {"tel 010-12345678.", "tel 010-1234**78."},
        {"tel 01012345678.", "tel 0101-2345*78."},
        {"mail abcdefg@example.com", "mail abc***@exa***.com"},
        {"mail ab@cd.com", "mail a***@c***.com"},
        {"mail abc@abcd.co.uk", "mail a***@abc***.co.uk"},
        {"from 192.168.1.20 ok", "from 192.168.*.* ok"},
        {"bad 300.1.1.1 stays", "bad 300.1.1.1 stays"},
        {"v6 2001:db8:85a3:1:2:8a2e:370:7334", "v6 2001:db8:85a3:****:****:****:****:****"},
        {"v6 2001:db8:0:0:1:2:3:4 stays", "v6 2001:db8:0:0:1:2:3:4 stays"},
        {"id ABCDEFGHIJ12345678 end", "id ABCD**********5678 end"},
        {"id ABCDEFGHIJKLMNOPQRSTUVWX end", "id ABCDEF************STUVWX end"},
        {"key 0123456789abcdef0123456789abcdef end", "key 01234567****************89abcdef end"},
        {"no personal data here", "no personal data here"},
        {"", ""},
        {"短信 13912345678 已发送", "短信 139****5678 已发送"},
    };
    for (const auto& r : rows) EXPECT_EQ(d.DesensitizeTextAuto(r.in), r.want) << r.in;
}

TEST(Desensitizer, SingleOperations) {
    const Desensitizer& d = DefaultDesensitizer();
    const Config c;
    // Keeping 10 and 10 of an 11-digit number would leave nothing to hide, so the mobile row
    // expects the usual 3 and 4 instead.
    Config wide;
    wide.MobileKeepPrefix = 10;
    wide.MobileKeepSuffix = 10;
    // Each call is wrapped in a function so that operations with different parameters fit one
    // table. The lambdas refer to d, c and wide, which must outlive the rows.
    struct Row {
        const char* what;
        std::function<std::string()> run;
        const char* want;
    } const rows[] = {
        {"second digit 2: no mobile", [&] { return d.DesensitizeMobile("12345678901", c); }, "12345678901"},
        {"mobile, kept sums past 11 fall back", [&] { return d.DesensitizeMobile("13812345678", wide); },
         "138****5678"},
        {"phone", [&] { return d.DesensitizePhone("0755-1234567", c); }, "0755-1234*67"},
        {"short id", [&] { return d.DesensitizeAlphaNum18("abc", c); }, "abc"},
        {"IPv4 in IPv6 form", [&] { return d.DesensitizeIPv4("::ffff:1.2.3.4"); }, "::ffff:1.2.*.*"},
        {"IP", [&] { return d.DesensitizeIP("10.0.0.1"); }, "10.0.*.*"},
        {"two IPs", [&] { return d.DesensitizeIP("at 10.0.0.1 and 10.0.0.2"); }, "at 10.0.*.* and 10.0.*.*"},
        {"no IP", [&] { return d.DesensitizeIP("nothing"); }, "nothing"},
        {"string", [&] { return d.DesensitizeString("abcdefgh", 2, 2); }, "ab****gh"},
        {"string no longer than what is kept", [&] { return d.DesensitizeString("abc", 2, 2); }, "abc"},
        {"13 digits: 3 and 2 kept", [&] { return d.DesensitizeGenericPhone("+86 138 1234 5678x"); },
         "861********78"},
        {"generic phone", [&] { return d.DesensitizeGenericPhone("(138) 1234-5678"); }, "138****5678"},
        {"generic phone without digits", [&] { return d.DesensitizeGenericPhone("no digits"); }, "no digits"},
        {"phone, auto", [&] { return d.DesensitizePhoneAuto("13812345678"); }, "138****5678"},
        {"id, auto", [&] { return d.DesensitizeAlphaNumAuto("ABCDEFGHIJ12345678"); }, "ABCD**********5678"},
        {"negative prefix", [] { return KeepAndStar("abcdef", -1, 2); }, "****ef"},
    };
    // The operations run here, one per row. The generic phone rows drop everything but digits
    // first: +86 138 1234 5678x leaves 13 digits, shown as 3 kept, 8 stars, 2 kept.
    for (const Row& r : rows) EXPECT_EQ(r.run(), r.want) << r.what;

    // Unlike the rows above, these results are computed while the table is built.
    struct Check {
        const char* what;
        bool got, want;
    } const checks[] = {
        {"mobile with spaces", d.IsChineseMobile("138 1234 5678"), true},
        {"phone with area code", d.IsChinesePhone("010-12345678"), true},
        {"32 characters", d.IsAlphaNum32("0123456789abcdef0123456789abcdef"), true},
        {"too short for 24", d.IsAlphaNum24("short"), false},
    };
    for (const Check& k : checks) EXPECT_EQ(k.got, k.want) << k.what;
}

}  // namespace
}  // namespace pellwin::logs
