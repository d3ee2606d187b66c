// Every device command of the two kinds as one table: the request, the
// camera's answer, what the camera must receive and what the reply holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "logic_rig.h"

namespace pellwin::logic::testing {

struct CommandRow {
    const char* name;      // the camera command's name in the texts
    uint64_t camId;        // the camera command id
    const char* answer;    // the camera's answer, plain JSON
    const char* sent;      // the command the camera must receive, plain JSON (none: not fixed)
    const char* reply;     // the reply's short text on success
    const char* failText;  // what the logic's error text starts with before the call's own; {did}: the device
    uint64_t failCode;
    Run run;
};

const std::vector<CommandRow>& CommandRows();

// The row's failText for the device.
std::string FailLead(const CommandRow& row, const std::string& did);

}  // namespace pellwin::logic::testing
