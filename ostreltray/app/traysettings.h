#ifndef TRAYSETTINGS_H
#define TRAYSETTINGS_H

// The two values the watchdog takes from the client's setup.ini (group
// System). The watchdog only reads the file; the client writes it.

#include <QString>

struct TraySettings
{
    bool english = false;  // Language is exactly "en_us"; anything else is Chinese
    int testCrash = 0;     // EnableTestCrash; not 0 shows the "Test Crash" item

    // A missing, unreadable or garbled file gives the defaults. A path that
    // begins with "./" is taken inside the application folder.
    static TraySettings read(const QString &file);
};

#endif  // TRAYSETTINGS_H
