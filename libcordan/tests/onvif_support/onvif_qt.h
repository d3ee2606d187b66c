#pragma once
// Qt for the ONVIF tests: one application object; waits that keep the
// event loop running come from testsupport/wait_qt.h.
#include <QCoreApplication>

#include "testsupport/wait_qt.h"

namespace onvif_test {

inline QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "onvif_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

}  // namespace onvif_test
