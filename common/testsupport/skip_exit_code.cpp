// Linked into every GoogleTest program (ostrel_add_test): a run whose cases
// all passed while at least one skipped ends with kSkipExitCode. A failure
// keeps GoogleTest's own exit code, so a skip never hides a failed case.
#include "testsupport/skip_exit_code.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

class SkipExitCode : public testing::EmptyTestEventListener {
    void OnTestProgramEnd(const testing::UnitTest& unit) override {
        if (unit.Passed() && unit.skipped_test_count() > 0) {
            std::fflush(stdout);
            std::exit(ostrel::testsupport::kSkipExitCode);
        }
    }
};

// Appended first, so it is told last of the end: GoogleTest's printer and
// its XML output have written everything by then.
const bool kInstalled = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new SkipExitCode);
    return true;
}();

} // namespace
