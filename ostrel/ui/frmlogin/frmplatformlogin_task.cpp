// The platform login's pool task: the region's service addresses, the cloud
// login, and the stored account. Widgets are reached by queued calls only.

#include <QLabel>
#include <QPushButton>

#include "app/appdata.h"
#include "app/appevent.h"
#include "core_cloud/qorv/qorvnetsdk.h"
#include "db/ostreldb.h"
#include "frmplatformlogin.h"
#include "frmplfl_log.h"
#include "regionaddress.h"

namespace {

constexpr int kPhoneCountry = 86;

// Hands the addresses to the cloud layer when they may be used; false (and
// nothing handed) otherwise.
bool useAddresses(const PlatformRegion &region)
{
    // All three addresses are checked before the first setter runs, so a refusal leaves the SDK
    // with the addresses it had.
    if (!regionaddress::addressesAllowed(region.ApiGwUrl, region.IotGwUrl, region.GlbsUrl)) {
        frmplfl::error(QStringLiteral("region addresses refused for country %1").arg(region.CountryNum));
        return false;
    }
    QorvNetSDK *sdk = QorvNetSDK::Instance();
    sdk->setHttpUrl(region.ApiGwUrl);
    sdk->setIotGwUrl(region.IotGwUrl);
    sdk->setGlbsUrl(region.GlbsUrl);
    return true;
}

}  // namespace

// With reuse set, the addresses kept in the platform user are taken without asking the cloud, and
// the country in the input plays no part. Otherwise the cloud's list is fetched, and an error from
// that call is returned unchanged.
int FrmPlatformLogin::resolveRegion(const LoginInput &input, bool &refused)
{
    refused = false;
    if (input.reuse) {
        refused = !useAddresses(AppData::platformUser().Region);
        return refused ? -1 : 0;
    }
    QList<QorvCountryDomain> domains;
    const int ret = QorvNetSDK::Instance()->getCountryDomain(domains);
    if (ret != 0) {
        return ret;
    }
    const QorvCountryDomain *taken = nullptr;
    // An exact country match ends the search; a default entry is only remembered, so a later match
    // replaces it. For country 44 and the list 1 (default), 44, the loop takes 1 and then 44;
    // without the 44 entry it ends with 1.
    for (const QorvCountryDomain &domain : domains) {
        if (domain.countryNum == input.country.countryNum) {
            taken = &domain;
            break;
        }
        if (domain.isDefault != 0) {
            taken = &domain;
        }
    }
    if (!taken) {
        return 0;
    }
    PlatformUser user = AppData::platformUser();
    PlatformRegion region;
    region.CountryNum = taken->countryNum;
    region.ApiGwUrl = taken->apiGw;
    region.IotGwUrl = taken->iotGw;
    region.GlbsUrl = taken->glbs;
    if (!useAddresses(region)) {
        refused = true;
        return -1;
    }
    // The region is stored before the login because loginTask reads the country from there; it
    // stays even when the login then fails.
    user.Region = region;
    AppData::setPlatformUser(user);
    return 0;
}

void FrmPlatformLogin::loginTask(const LoginInput &input)
{
    bool refused = false;
    int ret = resolveRegion(input, refused);
    if (ret == 0) {
        // The country comes from the resolved region, not from the input, since a default entry
        // may have replaced the chosen one. For 86 the account goes in as the first argument and
        // the second is empty; for other countries it is the reverse.
        const int country = AppData::platformUser().Region.CountryNum;
        const bool phone = country == kPhoneCountry;
        const QString lang = AppData::Language.load() == 1 ? QStringLiteral("en") : QStringLiteral("cn");
        ret = QorvNetSDK::Instance()->login(phone ? input.account : QString(), phone ? QString() : input.account,
                                            input.password, country, lang);
    }
    if (ret != 0) {
        loginFailed(ret, refused);
        return;
    }
    QMetaObject::invokeMethod(ui.tips, &QLabel::clear, Qt::QueuedConnection);
    // Storing comes before the signal, so listeners already find the new user in AppData.
    storeLogin(input);
    emit AppEvent::Instance()->sig_loginAccepted(1);
}

void FrmPlatformLogin::storeLogin(const LoginInput &input)
{
    QorvNetSDK *sdk = QorvNetSDK::Instance();
    PlatformUser user = AppData::platformUser();
    user.UserName = input.account;
    // The cloud checks the hash kept in LoginReq; the password itself is kept
    // only to fill the field again when it is to be remembered.
    user.Password = input.rememb ? input.password : QString();
    user.LoginReq = sdk->getLoginReq();
    user.LoginReq.loggedIn = true;
    user.LoginRsp = sdk->getLoginRsp();
    user.AutoLogin = input.autoLogin;
    user.Others.RemembAutoLogin = input.autoLogin;
    user.Rememb = input.rememb;
    // The user name is the key: a known one has its row updated, a new one gets a row. The login
    // time is written after that, when the row exists.
    if (db->isPlatformUserExist(user.UserName)) {
        db->modifyPlatformUser(user);
    } else {
        db->addPlatformUser(user);
    }
    db->updatePlatformLoginTime(user.UserName);
    AppData::setPlatformUser(user);
}

// Called on the pool thread, so the widgets are changed in a lambda queued to the form's thread.
// The flag picks the text, because the -1 of a refusal is not a result of the cloud.
void FrmPlatformLogin::loginFailed(int ret, bool refused)
{
    QMetaObject::invokeMethod(
        this,
        [this, ret, refused] {
            ui.tips->setText(refused ? tr("Region Invalid") : loginErrorText(ret));
            ui.login->setEnabled(true);
        },
        Qt::QueuedConnection);
}
