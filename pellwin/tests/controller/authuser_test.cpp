#include <gtest/gtest.h>

#include "controller/authuser.h"

namespace pellwin::controller {
namespace {

TEST(AuthUser, BodyHasTheSevenKeysInOrder) {
    CreateSession::Req req;
    req.set_country_code("CN");
    req.set_user("u-1");
    req.set_pass("s3cret");
    req.set_client_seckey("k");
    EXPECT_EQ(AuthUserBody(req),
              R"({"country_code":"CN","user_id":0,"mobile":"","email":"","password":"s3cret","client_id":"","uid":"u-1"})");
}

TEST(AuthUser, OnlyA2xxWithAnExplicitZeroCodeAccepts) {
    struct Case {
        int status;
        const char* body;
        bool accepted;
    } cases[] = {
        {200, R"({"code":0,"user_id":5,"uid":"u"})", true},
        {204, R"({"code":0})", true},
        {200, R"({"code":201})", false},
        {200, "<html><body>gateway</body></html>", false},
        {200, "{}", false},
        {200, R"({"code":"0"})", false},
        {500, R"({"code":0})", false},
        {302, R"({"code":0})", false},
        {200, "[0]", false},
        {200, "", false},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_EQ(AuthUserAccepted(c.status, c.body, why), c.accepted) << c.status << " " << c.body;
        EXPECT_EQ(why.empty(), c.accepted) << c.body;
    }
}

}  // namespace
}  // namespace pellwin::controller
