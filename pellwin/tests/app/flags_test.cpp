// The command line: every flag's forms, the defaults, the errors and the
// usage listing.
#include <gtest/gtest.h>

#include "cmd/buildvalues.h"
#include "cmd/flags.h"

namespace pellwin::cmd {
namespace {

TEST(Flags, DefaultsWithoutArguments) {
    const auto p = ParseFlags({});
    ASSERT_EQ(p.kind, ParseKind::Run);
    EXPECT_FALSE(p.flags.v);
    EXPECT_EQ(p.flags.c, "../conf/server.json");
    EXPECT_EQ(p.flags.ep, "");
    EXPECT_EQ(p.flags.region, "cn-shenzhen");
    EXPECT_EQ(p.flags.orgcode, "8888888888");
    EXPECT_EQ(p.flags.lanip, "");
    EXPECT_EQ(p.flags.ms, "useragent");
    EXPECT_EQ(p.flags.dbs, "");
}

TEST(Flags, ValuesAfterAnEqualsSignOrAsTheNextArgument) {
    const auto p = ParseFlags({"-c", "/etc/a.json", "-ep=x,y", "-region", "cn-x", "-orgcode=1", "-lanip", "2", "-ms=m",
                               "-dbs", "3", "-v"});
    ASSERT_EQ(p.kind, ParseKind::Run) << p.error;
    EXPECT_TRUE(p.flags.v);
    EXPECT_EQ(p.flags.c, "/etc/a.json");
    EXPECT_EQ(p.flags.ep, "x,y");
    EXPECT_EQ(p.flags.region, "cn-x");
    EXPECT_EQ(p.flags.orgcode, "1");
    EXPECT_EQ(p.flags.lanip, "2");
    EXPECT_EQ(p.flags.ms, "m");
    EXPECT_EQ(p.flags.dbs, "3");
    // A value may be empty, or look like a flag when it follows its flag.
    const auto q = ParseFlags({"-c=", "-ms", "-v"});
    ASSERT_EQ(q.kind, ParseKind::Run);
    EXPECT_EQ(q.flags.c, "");
    EXPECT_EQ(q.flags.ms, "-v");
    EXPECT_FALSE(q.flags.v);
}

TEST(Flags, BooleanForms) {
    struct Case {
        std::vector<std::string> args;
        bool v;
    } cases[] = {
        {{"-v"}, true},      {{"-v=true"}, true}, {{"-v=1"}, true},  {{"-v=T"}, true},
        {{"-v=false"}, false}, {{"-v=0"}, false}, {{"-v=F"}, false}, {{"-v", "-v=False"}, false},
        // A boolean takes no next argument: parsing stops at "false".
        {{"-v", "false", "-x"}, true},
    };
    for (const auto& c : cases) {
        const auto p = ParseFlags(c.args);
        ASSERT_EQ(p.kind, ParseKind::Run) << c.args[0] << ": " << p.error;
        EXPECT_EQ(p.flags.v, c.v) << c.args[0];
    }
}

TEST(Flags, ParsingStopsAtTheFirstNonFlag) {
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"run", "-x"}, {"--", "-x"}, {"-", "-x"}, {"-c", "a", "b", "-x"}}) {
        const auto p = ParseFlags(args);
        EXPECT_EQ(p.kind, ParseKind::Run) << args[0] << ": " << p.error;
    }
}

TEST(Flags, ErrorsAndHelp) {
    struct Case {
        std::vector<std::string> args;
        ParseKind kind;
        const char* error;
    } cases[] = {
        {{"-x"}, ParseKind::Bad, "flag provided but not defined: -x"},
        {{"-c"}, ParseKind::Bad, "flag needs an argument: -c"},
        {{"-c", "a", "-dbs"}, ParseKind::Bad, "flag needs an argument: -dbs"},
        {{"-v=yes"}, ParseKind::Bad, "invalid boolean value \"yes\" for -v: parse error"},
        {{"--v"}, ParseKind::Bad, "bad flag syntax: --v"},
        {{"-=c"}, ParseKind::Bad, "bad flag syntax: -=c"},
        {{"-C"}, ParseKind::Bad, "flag provided but not defined: -C"},
        {{"-h"}, ParseKind::Help, ""},
        {{"-help"}, ParseKind::Help, ""},
        {{"-c", "a", "-h", "-x"}, ParseKind::Help, ""},
        {{"-x", "-h"}, ParseKind::Bad, "flag provided but not defined: -x"},
    };
    for (const auto& c : cases) {
        const auto p = ParseFlags(c.args);
        EXPECT_EQ(p.kind, c.kind) << c.args[0];
        EXPECT_EQ(p.error, c.error) << c.args[0];
    }
}

TEST(Flags, UsageListsEveryFlagInNameOrder) {
    EXPECT_EQ(Usage("./pellwin"),
              "Usage of ./pellwin:\n"
              "  -c string\n    \t指定配置文件 (default \"../conf/server.json\")\n"
              "  -dbs string\n    \t使用的的数据库,多个使用逗号分隔\n"
              "  -ep string\n    \t集群中ETCD服务器地址\n"
              "  -lanip string\n    \t程序运行的IP地址\n"
              "  -ms string\n    \t微服务名称 (default \"useragent\")\n"
              "  -orgcode string\n    \t组织代码 (default \"8888888888\")\n"
              "  -region string\n    \t程序运行节点 (default \"cn-shenzhen\")\n"
              "  -v\t显示版本号\n");
}

TEST(BuildValues, VersionTextAndRevision) {
    EXPECT_STREQ(kVersion, "v2.08.02");
    EXPECT_STREQ(kBuildDate, "20251204");
    EXPECT_STREQ(VersionText(), "v2.08.02_20251204");
    const std::string rev = kRevision;
    EXPECT_EQ(rev.size(), 40u);
    EXPECT_EQ(rev.find_first_not_of("0123456789abcdef"), std::string::npos) << rev;
}

}  // namespace
}  // namespace pellwin::cmd
