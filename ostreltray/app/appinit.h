#ifndef APPINIT_H
#define APPINIT_H

// Start-up of the watchdog: codec, font, log file, the client's settings,
// translations and style sheet. One instance for the life of the process.

#include <QObject>
#include <QTranslator>

#include "traysettings.h"

class AppInit : public QObject
{
    Q_OBJECT

public:
    // The one instance, made on first use; safe from any thread.
    static AppInit *Instance();

    // The values read last from setup.ini.
    TraySettings settings() const { return m_settings; }

    // Writes the build time to the log.
    void printProgramInfo();

public Q_SLOTS:
    // Once, from main, before anything else of the watchdog runs.
    void init();
    // Reads setup.ini again and reloads the translations for its language.
    // Invoked by name, so it must stay a slot.
    void switchLanguage();

private:
    AppInit();

    void initLog();
    void readSettings();
    void loadTranslators();
    void installTranslators();
    void removeTranslators();
    void initStyle();

    // Searched in reverse install order: the watchdog's texts win over the
    // toolkit's, the toolkit's over Qt's.
    QTranslator m_ownTranslator;
    QTranslator m_varnelTranslator;
    QTranslator m_qtTranslator;
    TraySettings m_settings;
};

#endif  // APPINIT_H
