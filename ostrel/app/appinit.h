#ifndef APPINIT_H
#define APPINIT_H

// The client's start-up and shut-down steps, sequenced by the entry point
// (clientmain.h): init() before the login dialog, start() after a login,
// stop() when the application is about to quit, deinit() last. Every step
// runs on the GUI thread.
//
// Paths that begin with "./" name files below the application folder: the
// program's folder, or the one a test sets with setAppDir().

#include <QDateTime>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QTimer>
#include <QTranslator>

#include <functional>

namespace varnel {
template <typename T>
class SharedInstance;
}
class OstrelDb;

class AppInit : public QObject
{
    Q_OBJECT

public:
    static AppInit *Instance();

    // Reads group "System" of the settings file into AppData: "Language",
    // "EnableFactoryTest", "ShowFullModel", "LoginMethod" (then set to 0:
    // every start is a local login) and "NoCheckODM". Missing keys and values
    // that are no number read as the defaults.
    static void readSetupIni(const QString &path);
    // Writes "Language" and "LoginMethod" and flushes; every other key of the
    // file stays as it was.
    static void writeSetupIni(const QString &path);

    static QString appDir();
    static void setAppDir(const QString &dir);
    // "./config/setup.ini" -> <application folder>/config/setup.ini; other
    // paths are returned as they are.
    static QString resolvePath(const QString &path);
    static QString configDir();

    // The daily-log timer's clock (the local time unless set).
    using Clock = std::function<QDateTime()>;
    void setClock(const Clock &clock) { this->clock = clock; }
    // Milliseconds from `now` to the next midnight plus 10 s.
    static qint64 msecsToFirstDailyShot(const QDateTime &now);
    QSharedPointer<QTimer> dailyLogTimer() const { return dailyTimer; }


    // The accounts of the settings file (the built-in admin's password among
    // them) into AppData, then the login database opened, its admin row made
    // at the first open, and its first users into AppData. Part of init().
    void initLoginDb(OstrelDb &db);

    // The signed-in user's configuration database into AppData; false when
    // it could not be opened (the built-in values stay).
    bool openLocalUserDb();
    bool openPlatformUserDb();

    // The style sheet file into the application: the bytes before the first
    // NUL as Latin-1; a file that does not open changes nothing.
    static void applyStyleSheet(const QString &path);

    // The client's resource files (style sheet, translations); the client is
    // a static library, so they are registered by hand. Part of init().
    static void initResources();
    // The client's font family: AppData::FontFamily where it is installed,
    // else the first installed family that holds the Chinese glyphs, so that
    // the default language's texts come from the font itself rather than from
    // a fallback glyph by glyph; AppData::FontFamily when there is none.
    static QString uiFontFamily();
    // The application's version from the build unless the program set one,
    // and AppData::VersionText from it; init() runs it.
    static void initVersion();
    // The three translators for AppData::Language, installed so that the
    // client's texts are consulted first. Part of init().
    void loadTranslators();
    // A new daily-log timer from the clock's now: first shot at the next
    // midnight plus 10 s, then every 24 h. Part of start().
    void openDailyLogTimer();

signals:
    void keyPressed(QString keys);

public slots:
    void init();
    void deinit();
    void start();
    void stop();
    void checkCursor();
    void restorePlatformLogin();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class varnel::SharedInstance<AppInit>;
    AppInit();

    void initLog();
    void startWorkers();
    void stopWorkers();
    void onDailyLogTimeout();
    void closeDailyLogTimer();

    // Steps of the local user's first start after an older version.
    void migrateLegacyDb(const QString &legacyPath);
    // Values from the open per-user database into AppData.
    void loadUserValues(bool localLogin);

public:
    // In the order the start-up object's record keeps them.
    bool cursorHidden = false;
    QTranslator ownTranslator;
    QTranslator varnelTranslator;
    QTranslator qtTranslator;
    QSharedPointer<QTimer> dailyTimer;

private:
    QTimer *cursorTimer = nullptr;
    Clock clock;
    bool curlReady = false;
    bool started = false;
};

// The layout key "first_last" as AppData's layout values; a key that does not
// parse counts as "1_4".
void applyLayoutKey(const QString &key);

#endif  // APPINIT_H
