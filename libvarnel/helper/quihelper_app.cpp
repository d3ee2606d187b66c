#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLockFile>
#include <QStandardPaths>
#include <QTextCodec>
#include <QThread>
#include <QTime>
#include <QTranslator>
#include <QUuid>

#include <cstdlib>
#include <memory>
#include <mutex>

#include <unistd.h>

#include "quihelper.h"

void QUIHelper::initMain(bool desktopSettingsAware, bool useOpenGLES, bool highDpiScaling)
{
    // Attributes only take effect before the application object exists.
    if (QCoreApplication::instance()) {
        return;
    }
    QGuiApplication::setDesktopSettingsAware(desktopSettingsAware);
    if (highDpiScaling) {
        QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
        QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    } else {
        QCoreApplication::setAttribute(Qt::AA_Use96Dpi);
    }
    if (useOpenGLES) {
        QCoreApplication::setAttribute(Qt::AA_UseOpenGLES);
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

void QUIHelper::initAll(bool utf8)
{
    initRand();
    setCode(utf8);
}

void QUIHelper::setCode(bool utf8)
{
    if (utf8) {
        QTextCodec::setCodecForLocale(QTextCodec::codecForName("utf-8"));
    }
}

void QUIHelper::setFont(const QString &fontFile, const QString &fontName, int fontSize)
{
    QFont font;
    font.setFamily(fontName);
    font.setPixelSize(fontSize);

    if (!fontFile.isEmpty()) {
        const int id = QFontDatabase::addApplicationFont(fontFile);
        if (id >= 0) {
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            if (!families.isEmpty()) {
                font.setFamily(families.first());
            }
        }
    }
    QApplication::setFont(font);
}

QFont QUIHelper::addFont(const QString &fontFile, const QString &fontName)
{
    if (!QFontDatabase().families().contains(fontName)) {
        QFontDatabase::addApplicationFont(fontFile);
    }
    if (QFontDatabase().families().contains(fontName)) {
        QFont font(fontName);
        font.setHintingPreference(QFont::PreferNoHinting);
        return font;
    }
    return QFont();
}

void QUIHelper::setTranslator(const QString &qmFile)
{
    if (!QFile::exists(qmFile)) {
        return;
    }
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(qmFile)) {
        QCoreApplication::installTranslator(translator);
    } else {
        delete translator;
    }
}

void QUIHelper::setTranslator()
{
    setTranslator(QStringLiteral(":/qm/widgets.qm"));
    setTranslator(QStringLiteral(":/qm/qt_zh_CN.qm"));
    setTranslator(QStringLiteral(":/qm/designer_zh_CN.qm"));
}

void QUIHelper::initRand()
{
    const QTime now = QTime::currentTime();
    std::srand(static_cast<unsigned>(now.second() * 1000 + now.msec()));
}

void QUIHelper::initAndroidPermission()
{
}

bool QUIHelper::checkPermission(const QString &permission)
{
    Q_UNUSED(permission);
    return true;
}

void QUIHelper::checkRun()
{
    sleep(1000);

    // One lock file per program name and user. A lock file, unlike a shared
    // memory segment, is taken over when its holder died without cleaning up.
    static std::mutex mutex;
    static std::unique_ptr<QLockFile> lock;
    std::lock_guard<std::mutex> guard(mutex);
    if (lock && lock->isLocked()) {
        return;
    }

    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) {
        dir = QDir::tempPath();
    }
    const QString file = QStringLiteral("%1/%2-%3.lock").arg(dir, appName(), QString::number(::getuid()));
    lock = std::make_unique<QLockFile>(file);
    lock->setStaleLockTime(0);  // stale only when the holder is gone
    if (!lock->tryLock(0) && lock->error() == QLockFile::LockFailedError) {
        std::exit(0);
    }
}

QString QUIHelper::appName()
{
    static const QString name = [] {
        QString fileName = QCoreApplication::instance()
                               ? QFileInfo(QCoreApplication::applicationFilePath()).fileName()
                               : QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).fileName();
        const int dot = fileName.indexOf(QLatin1Char('.'));
        if (dot >= 0) {
            fileName = fileName.left(dot);
        }
        fileName.remove(QStringLiteral("_armeabi-v7a"));
        return fileName;
    }();
    return name;
}

QString QUIHelper::getCompilerString()
{
#if defined(__clang__)
    return QStringLiteral("Clang " __clang_version__);
#elif defined(__GNUC__)
    return QStringLiteral("GCC " __VERSION__);
#else
    return QStringLiteral("<unknown>");
#endif
}

QString QUIHelper::getUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

void QUIHelper::sleep(int msec)
{
    if (msec > 0) {
        QThread::msleep(static_cast<unsigned long>(msec));
    }
}

namespace {

void appendRunLog(const QString &kind, const QString &info, const QString &dirName)
{
    // One pass over the pattern, so a "%" in a folder name stays literal.
    const QString fileName = QStringLiteral("%1/%2/%3_%4_%5.txt")
                                 .arg(QUIHelper::appPath(), dirName, QUIHelper::appName(), kind,
                                      QDate::currentDate().toString(QStringLiteral("yyyyMM")));
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        return;
    }
    QByteArray line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
    line += "  ";
    line += info.toLocal8Bit();
    line += "\r\n";
    file.write(line);
    file.close();
}

}  // namespace

void QUIHelper::writeError(const QString &info, bool flag, const QString &dirName)
{
    if (flag) {
        appendRunLog(QStringLiteral("runerror"), info, dirName);
    }
}

void QUIHelper::writeInfo(const QString &info, bool flag, const QString &dirName)
{
    if (flag) {
        appendRunLog(QStringLiteral("runinfo"), info, dirName);
    }
}
