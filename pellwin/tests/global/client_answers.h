// The client's side of the agent's calls in tests: the messages the agent
// wrote, read back as JSON, and answers made from them.
#pragma once

#include <gtest/gtest.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <chrono>
#include <string>

#include "global/client_session.h"

namespace pellwin::testsupport {

// The agent's n-th message (from 0) on the session's socket, parsed; a null
// document when it did not come.
inline rapidjson::Document AgentMessage(ClientSession& s, size_t n) {
    rapidjson::Document d;
    if (!s.Pair().WaitMessages(n + 1, std::chrono::seconds(20))) return d;
    const std::string text = s.Pair().Messages()[n];
    d.Parse(text.data(), text.size());
    if (d.HasParseError()) d.SetNull();
    return d;
}

inline std::string JsonText(const rapidjson::Value& v) {
    rapidjson::StringBuffer buf;
    rapidjson::Writer<rapidjson::StringBuffer> w(buf);
    v.Accept(w);
    return std::string(buf.GetString(), buf.GetSize());
}

// An answer as the client writes it: its session, the method and call id of
// the message it answers, and the rest as given ("did", "body").
inline std::string AnswerTo(const ClientSession& s, const rapidjson::Value& msg, const std::string& rest) {
    std::string out = R"({"session_id":")" + s.Session()->SessionID + R"(","method":")" +
                      msg["method"].GetString() + R"(","callid":)" + std::to_string(msg["callid"].GetUint64());
    if (!rest.empty()) out += "," + rest;
    return out + "}";
}

}  // namespace pellwin::testsupport
