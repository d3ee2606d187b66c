#ifndef APPINIT_H
#define APPINIT_H

// The client's start-up and shut-down steps.

#include <QString>

class AppInit
{
public:
    // Reads group "System" of the settings file into AppData: "Language",
    // "EnableFactoryTest", "ShowFullModel", "LoginMethod" (then set to 0:
    // every start is a local login) and "NoCheckODM". Missing keys and values
    // that are no number read as the defaults.
    static void readSetupIni(const QString &path);
    // Writes "Language" and "LoginMethod" and flushes; every other key of the
    // file stays as it was.
    static void writeSetupIni(const QString &path);
};

#endif  // APPINIT_H
