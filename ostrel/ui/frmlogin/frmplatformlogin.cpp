#include "frmplatformlogin.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QSaveFile>
#include <QThreadPool>

#include "app/appdata.h"
#include "core_cloud/qorv/qorvnetsdk.h"
#include "db/ostreldb.h"
#include "frmplfl_log.h"
#include "helper/quihelper.h"
#include "regionlist.h"
#include "secretfields.h"

namespace {

constexpr int kAccountLength = 32;
constexpr int kPasswordMaxLength = 12;
constexpr int kPasswordMinLength = 6;
constexpr int kPhoneCountry = 86;

WyvLanguage clientLanguage()
{
    return AppData::Language.load() == 1 ? WyvLanguageEnglish : WyvLanguageChinese;
}

}  // namespace

FrmPlatformLogin::FrmPlatformLogin(QWidget *parent, OstrelDb *db, const QString &appDir)
    : QWidget(parent),
      db(db ? db : OstrelDb::Instance()),
      appDir(appDir.isEmpty() ? QUIHelper::appPath() : appDir)
{
    auto *regionRow = new QHBoxLayout;
    comboCountrys = new QComboBox;
    comboCountrys->setObjectName(QStringLiteral("comboCountrys"));
    btnRefreshRegion = new QPushButton;
    btnRefreshRegion->setObjectName(QStringLiteral("btnRefreshRegion"));
    regionRow->addWidget(comboCountrys, 1);
    regionRow->addWidget(btnRefreshRegion);
    ui = buildLoginForm(this, regionRow);

    autoTimer = makeAutoLoginTimer(this);
    initForm();
    initSignalSlots();

    QByteArray json;
    if (readRegionFromFile(json)) {
        onQueryRegion(0, false, json);
    }
}

FrmPlatformLogin::~FrmPlatformLogin()
{
    tasks.waitIdle();
}

QString FrmPlatformLogin::regionCachePath() const
{
    return QStringLiteral("%1/config/%2").arg(appDir, QStringLiteral("qorv_country_domain.json"));
}

void FrmPlatformLogin::initForm()
{
    actEcho = initLoginForm(ui, {tr("Remember Password"), tr("Automatic Login"), tr("Login"), tr("Password")},
                            kAccountLength, kPasswordMaxLength);
    btnRefreshRegion->setProperty("form", QStringLiteral("toolBar"));
    btnRefreshRegion->setFixedSize(25, 25);
    QUIHelper::setSvgIcon(btnRefreshRegion, QStringLiteral(":/primary/refresh.svg"));
    btnRefreshRegion->setToolTip(tr("Refresh"));

    comboCountrys->setEditable(true);
    comboCountrys->setInsertPolicy(QComboBox::NoInsert);
    comboCountrys->setMinimumSize(150, 38);
    comboCountrys->setProperty("class", QStringLiteral("login"));
    labRegionIcon = new QLabel(comboCountrys);
    labRegionIcon->setObjectName(QStringLiteral("labRegionIcon"));
    labRegionIcon->setFixedSize(15, 15);
    labRegionIcon->setStyleSheet(QStringLiteral("QLabel{image: url(:/primary/region.svg); }"));
    labRegionIcon->move(8, (38 - 15) / 2);
    comboCountrys->lineEdit()->setTextMargins(22, 0, 0, 0);
    auto *completer = new QCompleter(comboCountrys->model(), comboCountrys);
    completer->setFilterMode(Qt::MatchContains);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    comboCountrys->setCompleter(completer);

}

void FrmPlatformLogin::initSignalSlots()
{
    connect(comboCountrys, &QComboBox::currentTextChanged, ui.tips, &QLabel::clear, Qt::DirectConnection);
    connect(comboCountrys, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &FrmPlatformLogin::on_comboCountrys_currentIndexChanged);
    connect(btnRefreshRegion, &QPushButton::clicked, this, &FrmPlatformLogin::on_btnRefreshRegion_clicked);
    connectLoginForm(
        this, ui, actEcho, autoTimer, [this] { on_btnLogin_clicked(); }, [this] { onPasswordEchoMode(); },
        [this] { onInputLineEditTextChanged(QString()); });
}

bool FrmPlatformLogin::readRegionFromFile(QByteArray &json)
{
    const QString path = regionCachePath();
    QFile file(path);
    if (!file.exists()) {
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        frmplfl::error(QStringLiteral("%1 --> open err %2").arg(path, file.errorString()));
        return false;
    }
    json = file.readAll();
    return true;
}

void FrmPlatformLogin::saveRegion2File(const QByteArray &json)
{
    const QString path = regionCachePath();
    QUIHelper::checkPath(appDir + QStringLiteral("/config"));
    // A write that fails half-way keeps the old file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        frmplfl::error(QStringLiteral("%1 --> open err %2").arg(path, file.errorString()));
        return;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(json);
    if (!file.commit()) {
        frmplfl::error(QStringLiteral("%1 --> write err %2").arg(path, file.errorString()));
    }
}

void FrmPlatformLogin::on_btnRefreshRegion_clicked()
{
    btnRefreshRegion->setEnabled(false);
    comboCountrys->clear();
    tasks.enter();
    QThreadPool::globalInstance()->start([this] {
        QByteArray json;
        const int ret = QorvNetSDK::Instance()->getCountryList(json);
        QMetaObject::invokeMethod(this, "onQueryRegion", Qt::AutoConnection, Q_ARG(int, ret), Q_ARG(bool, true),
                                  Q_ARG(QByteArray, json));
        tasks.leave();
    });
}

void FrmPlatformLogin::onQueryRegion(int ret, bool updateFile, QByteArray json)
{
    if (ret != 0) {
        ui.tips->setText(regionErrorText(ret));
        btnRefreshRegion->setEnabled(true);
        return;
    }
    const QList<QorvCountry> countries = regionlist::parseSorted(json, clientLanguage());
    comboCountrys->clear();
    for (const QorvCountry &country : countries) {
        comboCountrys->addItem(country.name, QVariant::fromValue(country));
    }
    const int stored = AppData::platformUser().Region.CountryNum;
    for (int i = 0; i < countries.size(); ++i) {
        if (countries.at(i).countryNum == stored) {
            comboCountrys->setCurrentIndex(i);
            setAccountPlaceholder(stored);
            break;
        }
    }
    ui.tips->clear();
    // A reply that names no country would only overwrite a usable list.
    if (updateFile && !countries.isEmpty()) {
        saveRegion2File(json);
    }
    QCompleter *completer = comboCountrys->completer();
    completer->setModel(comboCountrys->model());
    completer->setFilterMode(Qt::MatchContains);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    btnRefreshRegion->setEnabled(true);
}

void FrmPlatformLogin::setAccountPlaceholder(int countryNum)
{
    ui.userName->setPlaceholderText(countryNum == kPhoneCountry ? tr("Phone Number") : tr("Email"));
}

void FrmPlatformLogin::on_comboCountrys_currentIndexChanged(int index)
{
    const QorvCountry country = comboCountrys->itemData(index).value<QorvCountry>();
    if (!country.countryCode.isEmpty()) {
        setAccountPlaceholder(country.countryNum);
    }
}

void FrmPlatformLogin::on_btnLogin_clicked()
{
    const QString account = ui.userName->text();
    const QString password = ui.password->text();
    const QString region = comboCountrys->currentText();
    if (region.isEmpty()) {
        ui.tips->setText(tr("No Region Selected"));
        return;
    }
    bool known = false;
    for (int i = 0; i < comboCountrys->count() && !known; ++i) {
        known = comboCountrys->itemText(i).compare(region, Qt::CaseInsensitive) == 0;
    }
    const QorvCountry country = comboCountrys->currentData().value<QorvCountry>();
    if (!known || country.countryCode.isEmpty()) {
        ui.tips->setText(tr("Region Invalid"));
        return;
    }
    if (account.isEmpty() || password.isEmpty()) {
        ui.tips->setText(tr("Username Password Empty!"));
        return;
    }
    if (password.size() < kPasswordMinLength || password.size() > kPasswordMaxLength) {
        ui.tips->setText(tr("Password Length: 6-12 Characters"));
        return;
    }

    ui.tips->setText(tr("Logging In..."));
    ui.login->setEnabled(false);
    LoginInput input;
    input.reuse = reuseAddresses.exchange(false);
    input.country = country;
    input.account = account;
    input.password = password;
    input.autoLogin = ui.autoLogin->isChecked();
    input.rememb = ui.rememb->isChecked();
    tasks.enter();
    QThreadPool::globalInstance()->start([this, input] {
        loginTask(input);
        tasks.leave();
    });
}

void FrmPlatformLogin::setUser(const PlatformUser &user)
{
    if (user.Rememb) {
        ui.userName->setText(user.UserName);
        ui.password->setText(user.Password);
    }
    ui.autoLogin->setChecked(user.Others.RemembAutoLogin);
    ui.rememb->setChecked(user.Rememb);
}

void FrmPlatformLogin::autoLogin()
{
    reuseAddresses = true;
    autoTimer->start();
}

void FrmPlatformLogin::onPasswordEchoMode()
{
    secretfields::toggleEcho(ui.password, actEcho);
}

void FrmPlatformLogin::onInputLineEditTextChanged(const QString &)
{
    ui.tips->clear();
}

QString FrmPlatformLogin::regionErrorText(int ret) const
{
    switch (ret) {
    case -100:
        return tr("Query Region Timeout");
    case -99:
        return tr("Network Error");
    case 30:
        return tr("Too Many Requests");
    default:
        return tr("Query Region Failed (%1)").arg(ret);
    }
}

QString FrmPlatformLogin::loginErrorText(int ret) const
{
    switch (ret) {
    case 30:
        return tr("Too Many Requests");
    case 150:
        return tr("Authentication Mismatch");
    case 201:
        return tr("Incorrect Password");
    case 806:
        return tr("Account Locked");
    case 807:
        return tr("Account Disabled");
    case 808:
        return tr("Invalid Credentials");
    case 816:
        return tr("User Not Found");
    case 821:
        return tr("Phone Mismatch");
    case 1101:
        return tr("Password Length: 6-12 Characters");
    case 1103:
        return tr("User Limit Exceeded");
    case -100:
        return tr("Login Timeout");
    case -99:
        return tr("Network Error");
    default:
        return tr("Login Failed (%1)").arg(ret);
    }
}
