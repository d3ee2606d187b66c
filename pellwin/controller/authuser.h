// The account check of CreateSession against the platform's account
// service.
#pragma once

#include <string>

#include "CreateSession.pb.h"

namespace pellwin::controller {

// The AuthUser request's JSON: its seven keys in order, none left out.
std::string AuthUserBody(const CreateSession::Req& req);

// Whether an account service answer accepts the account: HTTP 2xx and a
// JSON object with an explicit integer "code" of 0. Otherwise false with
// `why` saying what was wrong.
bool AuthUserAccepted(int status, const std::string& body, std::string& why);

// One POST to "<api_addr>/v3/authuser/authuser", no retry, 8 s bounds; true
// only when AuthUserAccepted. Error lines name the user id, never the
// password.
bool httpCallAuthuser(const CreateSession::Req& req);

}  // namespace pellwin::controller
