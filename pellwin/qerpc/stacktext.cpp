#include "qerpc/stacktext.h"

#include <boost/stacktrace.hpp>

#include <sstream>

#include "logs/qelog.h"
#include "lowutil/boundedtext.h"

namespace pellwin::qerpc {

std::string StackText() {
    std::ostringstream out;
    out << boost::stacktrace::stacktrace();
    return out.str();
}

void LogRecover(const std::string& name, const std::string& what) {
    auto log = logs::DefaultLog();
    log->Warnf("%s, tigger recover, error: %s.", name, lowutil::LogValue(what));
    log->Warnf("panic, Stack:\n%s", StackText());
}

}  // namespace pellwin::qerpc
