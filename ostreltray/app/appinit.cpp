#include "appinit.h"

#include <QApplication>
#include <QFile>

#include <atomic>
#include <mutex>

#include "buildstamp.h"
#include "helper/quihelper.h"
#include "tarvlog/logger.h"
#include "tarvlog/programlog.h"
#include "traylog.h"

namespace {

const char kFontName[] = "Microsoft Yahei";
const int kFontSize = 13;
const char kStyleSheet[] = ":/ostreltray.css";
const char kSetupFile[] = "./config/setup.ini";

std::atomic<AppInit *> g_instance{nullptr};

}  // namespace

AppInit *AppInit::Instance()
{
    AppInit *instance = g_instance.load(std::memory_order_acquire);
    if (instance) {
        return instance;
    }
    static std::mutex mutex;
    std::lock_guard<std::mutex> guard(mutex);
    instance = g_instance.load(std::memory_order_relaxed);
    if (!instance) {
        instance = new AppInit;
        g_instance.store(instance, std::memory_order_release);
    }
    return instance;
}

AppInit::AppInit() = default;

void AppInit::init()
{
    QUIHelper::setCode(true);
    QUIHelper::setFont(QString(), QLatin1String(kFontName), kFontSize);
    initLog();
    readSettings();
    loadTranslators();
    installTranslators();
    initStyle();
    printProgramInfo();
}

void AppInit::switchLanguage()
{
    // The tray menu is not rebuilt: a changed test-crash value shows at the
    // next start only.
    readSettings();
    removeTranslators();
    loadTranslators();
    installTranslators();
}

void AppInit::initLog()
{
    const QString folder = QStringLiteral("%1/%2").arg(QUIHelper::appPath(), QStringLiteral("log"));
    QUIHelper::checkPath(folder);
    const QString file = QStringLiteral("%1/%2").arg(folder, QStringLiteral("ostreltraylog"));

    openProgramLog(file, {QLatin1String(kTrayLogCategory)});
}

void AppInit::readSettings()
{
    m_settings = TraySettings::read(QLatin1String(kSetupFile));
}

void AppInit::loadTranslators()
{
    // A file that does not load leaves its texts in the source language.
    const QString suffix = m_settings.english ? QStringLiteral("en") : QStringLiteral("zh_CN");
    const auto load = [&suffix](QTranslator &translator, const char *name) {
        translator.load(QStringLiteral(":/language/%1_%2.qm").arg(QLatin1String(name), suffix), QString(), QString(),
                        QString());
    };
    load(m_ownTranslator, "ostrel_tray");
    load(m_varnelTranslator, "varnel");
    load(m_qtTranslator, "qt");
}

void AppInit::installTranslators()
{
    QCoreApplication::installTranslator(&m_qtTranslator);
    QCoreApplication::installTranslator(&m_varnelTranslator);
    QCoreApplication::installTranslator(&m_ownTranslator);
}

void AppInit::removeTranslators()
{
    QCoreApplication::removeTranslator(&m_ownTranslator);
    QCoreApplication::removeTranslator(&m_varnelTranslator);
    QCoreApplication::removeTranslator(&m_qtTranslator);
}

void AppInit::initStyle()
{
    QFile file{QString::fromLatin1(kStyleSheet)};
    if (!file.open(QFile::ReadOnly)) {
        return;
    }
    const QByteArray content = file.readAll();
    file.close();
    qApp->setStyleSheet(QString::fromUtf8(content.constData()));  // up to the first zero byte
}

void AppInit::printProgramInfo()
{
    LOG_CINFO(kTrayLogCategory) << "(apint)" << "build version " << buildTimeText(__DATE__, __TIME__);
}
