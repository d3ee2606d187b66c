// The platform login's region cache on any bytes: read from the file, parsed
// for the client language, sorted and filled into the region box, with no
// crash, one item per country the parser found, in sorted order.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

#include "app/appdata.h"
#include "db/ostreldb.h"
#include "ui/frmlogin/frmplatformlogin.h"
#include "ui/frmlogin/regionlist.h"

namespace {

struct Harness {
    Harness()
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        app = new QApplication(argc, argv);
        QDir().mkpath(dir.path() + QStringLiteral("/config"));
        db = new OstrelDb(dir.path());  // never opened: loading the list needs no database
        form = new FrmPlatformLogin(nullptr, db, dir.path());
        box = form->findChild<QComboBox *>(QStringLiteral("comboCountrys"));
    }

    int argc = 1;
    char name[16] = "regioncache";
    char *argv[2] = {name, nullptr};
    QApplication *app = nullptr;
    QTemporaryDir dir;
    OstrelDb *db = nullptr;
    FrmPlatformLogin *form = nullptr;
    QComboBox *box = nullptr;
};

Harness &harness()
{
    static Harness *h = new Harness;  // lives until the program ends
    return *h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Harness &h = harness();
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const WyvLanguage language = size > 0 && (data[0] & 1) ? WyvLanguageChinese : WyvLanguageEnglish;
    AppData::Language = language == WyvLanguageEnglish ? 1 : 0;
    {
        QFile file(h.form->regionCachePath());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
            std::abort();
        }
    }
    QByteArray json;
    if (!h.form->readRegionFromFile(json) || json != bytes) {
        std::abort();
    }
    QMetaObject::invokeMethod(h.form, "onQueryRegion", Qt::DirectConnection, Q_ARG(int, 0), Q_ARG(bool, false),
                              Q_ARG(QByteArray, json));
    const QList<QorvCountry> expected = regionlist::parseSorted(json, language);
    if (h.box->count() != expected.size()) {
        std::abort();
    }
    for (int i = 0; i < expected.size(); ++i) {
        if (h.box->itemText(i) != expected.at(i).name) {
            std::abort();
        }
        if (language == WyvLanguageEnglish && i > 0 && expected.at(i).name.toLower() < expected.at(i - 1).name.toLower()) {
            std::abort();
        }
    }
    return 0;
}
