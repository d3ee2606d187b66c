#ifndef FUZZ_APPLICATION_H
#define FUZZ_APPLICATION_H

// The one QApplication of a fuzz target that builds widgets, on the offscreen
// platform unless the caller chose another one. Made on first use and kept
// until the process ends, as the fuzzer calls in again and again.
#include <QApplication>

namespace varnel_test {

inline QApplication *fuzzApplication()
{
    static int argc = 1;
    static char name[] = "varnel_fuzz";
    static char *argv[] = {name, nullptr};
    static QApplication *app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return app;
}

}  // namespace varnel_test

#endif  // FUZZ_APPLICATION_H
