#include "logintesting.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlDatabase>

#include "datahome.h"
#include "ipc/netsdkworker.h"
#include "sqlitefile.h"
#include "testgui/helpertest.h"

static void initClientResources()
{
    Q_INIT_RESOURCE(ostrel);
}

namespace logintest {

namespace {

bool g_cloudStarted = false;

// Stops the cloud layer's threads before the program ends.
class CloudLayerEnvironment : public ::testing::Environment
{
public:
    void TearDown() override
    {
        if (g_cloudStarted) {
            NetSDKWorker::releaseQorvNetSDK();
        }
    }
};
const auto *g_environment = ::testing::AddGlobalTestEnvironment(new CloudLayerEnvironment);

}  // namespace

bool waitUntil(const std::function<bool()> &pred, int timeoutMs)
{
    return ostrel::testsupport::waitUntilPumping(pred, std::chrono::milliseconds(timeoutMs));
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::string randomHex(int bytes)
{
    QByteArray raw(bytes, 0);
    for (auto &b : raw) {
        b = static_cast<char>(QRandomGenerator::global()->bounded(256));
    }
    return raw.toHex().toStdString();
}

void LoginFixture::SetUp()
{
    helpertest::ensureApp();
    static const bool resources = (initClientResources(), true);
    (void)resources;
    ostrel_test::useDataHome(dataHome.path());
    useSettings({});
    AppData::loadAccounts();
    QDir().mkpath(appDir.path() + QStringLiteral("/config"));
    db = std::make_unique<OstrelDb>(appDir.path());
    ASSERT_TRUE(db->open());
    AppData::setLocalUser(db->queryLocalUsers().value(0));
    AppData::setPlatformUser(PlatformUser());
    AppData::LoginMethod = 0;
    AppData::Language = 1;
}

void LoginFixture::TearDown()
{
    db.reset();
    settingsFile.reset();
}

void LoginFixture::useSettings(const std::map<std::string, std::string> &values)
{
    for (const auto &[key, value] : values) {
        settings[key] = value;
    }
    settings["default_device_password"] = kAdminPassword;
    QByteArray lines;
    for (const auto &[key, value] : settings) {
        lines += QByteArray::fromStdString(key + " = " + value + "\n");
    }
    settingsFile.reset();
    settingsFile = std::make_unique<SettingsFile>(lines);
}

std::map<QString, QString> LoginFixture::rawRow(const char *table, const QString &user)
{
    SqliteFile file(dbPath());
    const QStringList columns = file.columns(QString::fromLatin1(table));
    const QList<QStringList> rows =
        file.rows(QStringLiteral("SELECT * FROM %1 WHERE UserName = ?").arg(QString::fromLatin1(table)), {user});
    std::map<QString, QString> row;
    if (rows.isEmpty()) {
        return row;
    }
    for (int i = 0; i < columns.size() && i < rows.first().size(); ++i) {
        row[columns.at(i).section(QLatin1Char(' '), 0, 0)] = rows.first().at(i);
    }
    return row;
}

CloudPeer::CloudPeer(const std::string &address, int port) : clientId(randomHex(16)), signKey(randomHex(16))
{
    fake_cloud::FakeCloud::Config cfg;
    cfg.address = address;
    cfg.port = port;
    cfg.clientId = clientId;
    cfg.signKey = signKey;
    cloud = std::make_unique<fake_cloud::FakeCloud>(cfg);
    if (!cloud->start()) {
        ADD_FAILURE() << "fake cloud did not start on " << address;
    }
}

std::map<std::string, std::string> CloudPeer::settings() const
{
    return {{"cloud_default_url", cloud->baseUrl()},
            {"cloud_port", std::to_string(cloud->port())},
            {"cloud_ca_file", cloud->caFile()},
            {"cloud_client_id", clientId},
            {"cloud_sign_key", signKey}};
}

void CloudLoginFixture::SetUp()
{
    LoginFixture::SetUp();
    peer = std::make_unique<CloudPeer>();
    useSettings(peer->settings());
    if (!g_cloudStarted) {
        NetSDKWorker::initQorvNetSDK();
        g_cloudStarted = true;
    }
    fake_cloud::FakeCloud &cloud = *peer->cloud;
    cloud.setCountries({{86, "CN", "中国", "China", "Z", "C"},
                        {1, "US", "美国", "United States", "M", "U"},
                        {44, "GB", "英国", "united Kingdom", "Y", "U"}});
    const std::string iot = "https://127.0.0.1/iot";
    const std::string glbs = "https://127.0.0.1/glbs";
    cloud.setDomains({{0, 86, "CN", "127.0.0.1", iot, glbs},
                      {1, 1, "US", "127.0.0.1", iot, glbs},
                      {0, 44, "GB", "127.0.0.1", iot, glbs}});
    cloud.addAccount("13800000000", "phone-pass1", "u-phone");
    cloud.addAccount("mail@example.test", "mail-pass1", "u-mail");
}

void CloudLoginFixture::TearDown()
{
    peer.reset();
    LoginFixture::TearDown();
}

QByteArray CloudLoginFixture::countryListText()
{
    return QByteArrayLiteral(R"({
    "body": {
        "ci": [
            {"country_code": "CN", "country_num": 86,
             "lange": {"cn_idx": "Z", "cn_name": "中国", "en_idx": "C", "en_name": "China"}},
            {"country_code": "US", "country_num": 1,
             "lange": {"cn_idx": "M", "cn_name": "美国", "en_idx": "U", "en_name": "United States"}},
            {"country_code": "GB", "country_num": 44,
             "lange": {"cn_idx": "Y", "cn_name": "英国", "en_idx": "U", "en_name": "united Kingdom"}}
        ],
        "total": 3
    },
    "errorMsg": "",
    "result": 0
})");
}

void CloudLoginFixture::writeCache(const QByteArray &json)
{
    QFile file(cachePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(json);
}

}  // namespace logintest
