// The fake directory of the tests, started with a client id, its secret and
// what it answers.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fake_glbs.h"
#include "support/run_key.h"

namespace pellwin::uauser::testing {

inline std::unique_ptr<fake_glbs::FakeGlbs> StartDirectory(const std::string& proto, const std::string& clientId,
                                                           const std::string& secret,
                                                           std::vector<::common::ResSrv> srvs = {},
                                                           std::vector<GetConnServersByUser::Conninfo> conns = {}) {
    fake_glbs::FakeGlbs::Config cfg;
    cfg.proto = proto;
    cfg.key = testsupport::RunKey();
    cfg.clientId = clientId;
    cfg.clientSecret = secret;
    cfg.srvs = std::move(srvs);
    cfg.conns = std::move(conns);
    auto dir = std::make_unique<fake_glbs::FakeGlbs>(cfg);
    std::string error;
    EXPECT_TRUE(dir->Start(error)) << error;
    return dir;
}

}  // namespace pellwin::uauser::testing
