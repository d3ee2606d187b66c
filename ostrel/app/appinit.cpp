#include "appinit.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>

#include <curl/curl.h>

#include <mutex>

#include "appdata.h"
#include "appinit_log.h"
#include "buildstamp.h"
#include "buildversion.h"
#include "crashdump/crashdump.h"
#include "db/ostreldb.h"
#include "helper/quihelper.h"
#include "helper/sharedinstance.h"
#include "ipc/netsdkworker.h"
#include "tarvlog/programlog.h"

namespace {

const char kSetupIni[] = "./config/setup.ini";
const int kCursorCheckMs = 1000;

std::mutex &appDirMutex()
{
    static std::mutex mutex;
    return mutex;
}

QString &appDirOverride()
{
    static QString dir;
    return dir;
}

}  // namespace

AppInit *AppInit::Instance()
{
    return varnel::SharedInstance<AppInit>::get();
}

AppInit::AppInit() = default;

QString AppInit::appDir()
{
    {
        std::lock_guard<std::mutex> lock(appDirMutex());
        if (!appDirOverride().isEmpty()) {
            return appDirOverride();
        }
    }
    return QUIHelper::appPath();
}

void AppInit::setAppDir(const QString &dir)
{
    std::lock_guard<std::mutex> lock(appDirMutex());
    appDirOverride() = dir;
}

QString AppInit::resolvePath(const QString &path)
{
    if (!path.startsWith(QLatin1String("./"))) {
        return path;
    }
    const QFileInfo info(path);
    QString folder = QFileInfo(path.mid(2)).path();
    folder.remove(QLatin1Char('.'));
    QString resolved = appDir();
    if (!folder.isEmpty()) {
        resolved += QLatin1Char('/') + folder;
    }
    return QDir::cleanPath(resolved + QLatin1Char('/') + info.fileName());
}

QString AppInit::configDir()
{
    return appDir() + QStringLiteral("/config");
}

QString AppInit::uiFontFamily()
{
    const QFontDatabase fonts;
    if (fonts.hasFamily(AppData::FontFamily)) {
        return AppData::FontFamily;
    }
    for (const QString &family : fonts.families(QFontDatabase::SimplifiedChinese)) {
        // A fixed-pitch family would set the whole client like a terminal.
        if (!fonts.isFixedPitch(family)) {
            return family;
        }
    }
    return AppData::FontFamily;
}

void AppInit::initVersion()
{
    if (QCoreApplication::applicationVersion().isEmpty()) {
        QCoreApplication::setApplicationVersion(buildVersion());
    }
    AppData::VersionText = QStringLiteral("V%1").arg(QCoreApplication::applicationVersion());
}

void AppInit::init()
{
    initResources();
    curlReady = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;
    qApp->installEventFilter(this);
    QUIHelper::setCode(true);
    QUIHelper::setFont(QString(), uiFontFamily(), AppData::FontPixelSize);
    initLog();
    readSetupIni(resolvePath(QLatin1String(kSetupIni)));
    loadTranslators();
    applyStyleSheet(AppData::StyleSheet);
    initLoginDb(*OstrelDb::Instance());

    cursorHidden = false;
    if (!cursorTimer) {
        cursorTimer = new QTimer(this);
        connect(cursorTimer, &QTimer::timeout, this, &AppInit::checkCursor);
    }
    cursorTimer->start(kCursorCheckMs);
    AppData::LicensesPath = QStringLiteral("%1/%2").arg(appDir(), QStringLiteral("Open Source Software Licenses"));
    AppData::Arch = QStringLiteral("x64");
    initVersion();
    APIIT_INFO() << "build version " + buildTimeText(__DATE__, __TIME__);
    const QString crashFolder = QStringLiteral("%1/%2").arg(appDir(), QStringLiteral("crashdir"));
    if (!crashdump::install(QFile::encodeName(crashFolder).constData())) {
        APIIT_ERROR() << "crash handler not installed";
    }

    NetSDKWorker::initQorvNetSDK();
}

void AppInit::initResources()
{
    Q_INIT_RESOURCE(ostrel);
    Q_INIT_RESOURCE(ostrel_language);
}

void AppInit::deinit()
{
    writeSetupIni(resolvePath(QLatin1String(kSetupIni)));
    OstrelDb::Instance()->close();
    NetSDKWorker::releaseQorvNetSDK();
    if (curlReady) {
        curl_global_cleanup();
        curlReady = false;
    }
}

void AppInit::initLog()
{
    const QString folder = QStringLiteral("%1/%2").arg(appDir(), QStringLiteral("log"));
    QDir().mkpath(folder);
    const QString file = QStringLiteral("%1/%2").arg(folder, QStringLiteral("ostrellog"));

    openProgramLog(file, {QStringLiteral("cordan"), QStringLiteral("meltr"), QStringLiteral("ota"),
                          QStringLiteral("main")});
}

void AppInit::loadTranslators()
{
    // A file that does not load leaves its texts in the source language.
    const bool english = AppData::Language.load() == 1;
    const QString own = english ? QStringLiteral(":/language/en.qm") : QStringLiteral(":/language/zh_CN.qm");
    const QString varnel =
        english ? QStringLiteral(":/language/varnel_en.qm") : QStringLiteral(":/language/varnel_zh_CN.qm");
    const QString qt = english ? QStringLiteral(":/language/qt_en.qm") : QStringLiteral(":/language/qt_zh_CN.qm");
    ownTranslator.load(own);
    varnelTranslator.load(varnel);
    qtTranslator.load(qt);
    QCoreApplication::removeTranslator(&ownTranslator);
    QCoreApplication::removeTranslator(&varnelTranslator);
    QCoreApplication::removeTranslator(&qtTranslator);
    QCoreApplication::installTranslator(&qtTranslator);
    QCoreApplication::installTranslator(&varnelTranslator);
    QCoreApplication::installTranslator(&ownTranslator);
}

void AppInit::applyStyleSheet(const QString &path)
{
    AppData::StyleSheetPath = path;
    QFile file(path);
    if (!file.open(QFile::ReadOnly)) {
        return;
    }
    const QByteArray content = file.readAll();
    const int end = content.indexOf('\0');
    qApp->setStyleSheet(QString::fromLatin1(end < 0 ? content : content.left(end)));
}

void AppInit::initLoginDb(OstrelDb &db)
{
    // Before the first open, which makes the admin row from the password.
    AppData::loadAccounts();
    if (!db.open()) {
        APIIT_ERROR() << "open ostrel db fail";
        return;
    }
    const QList<LocalUser> locals = db.queryLocalUsers();
    if (!locals.isEmpty()) {
        AppData::setLocalUser(locals.first());
    }
    const QList<PlatformUser> platforms = db.queryPlatformUsers();
    if (!platforms.isEmpty()) {
        AppData::setPlatformUser(platforms.first());
    }
}
