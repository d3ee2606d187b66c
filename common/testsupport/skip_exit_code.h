#pragma once

// The exit code of a test program whose cases all passed but some skipped
// themselves: ctest registers it as the programs' SKIP_RETURN_CODE, so a skip
// shows in the run's summary instead of counting as a pass.
namespace ostrel::testsupport {

constexpr int kSkipExitCode = 77;

} // namespace ostrel::testsupport
