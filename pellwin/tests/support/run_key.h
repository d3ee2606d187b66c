// The random default key every agent test program runs under: set before
// the first packet by a test environment, so no test leans on the built-in
// key. Link the pellwin_test_runkey object library to get it.
#pragma once

#include "baselib/common/bytes.h"

namespace pellwin::testsupport {

const Bytes& RunKey();

}  // namespace pellwin::testsupport
