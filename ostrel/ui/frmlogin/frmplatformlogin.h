#ifndef FRMPLATFORMLOGIN_H
#define FRMPLATFORMLOGIN_H

// The login form of a cloud (platform) account: the country or region from
// the cloud's list, kept in "<appdir>/config/qorv_country_domain.json" and
// refreshed on request, the account as phone number or e-mail by region, and
// the login through QorvNetSDK on the global thread pool. A login stores the
// account in the login database, makes it the current platform user and is
// told as AppEvent::sig_loginAccepted(1). Log lines carry "(frmplfl)".

#include <QByteArray>
#include <QWidget>

#include <atomic>

#include "core_cloud/qorv/qorvcountry.h"
#include "db/loginrecords.h"
#include "loginformparts.h"
#include "taskgate.h"

class OstrelDb;
class QTimer;
class QComboBox;
class QLabel;

class FrmPlatformLogin : public QWidget
{
    Q_OBJECT

public:
    // db: the login database (null: OstrelDb::Instance()); appDir: the folder
    // whose config/ holds the region cache (empty: the program's folder).
    explicit FrmPlatformLogin(QWidget *parent = nullptr, OstrelDb *db = nullptr, const QString &appDir = QString());
    ~FrmPlatformLogin() override;

    bool readRegionFromFile(QByteArray &json);
    void saveRegion2File(const QByteArray &json);
    void setUser(const PlatformUser &user);
    // Presses login 200 ms from now, reusing the stored service addresses.
    void autoLogin();
    QString regionCachePath() const;

private slots:
    void initForm();
    void initSignalSlots();
    void on_btnRefreshRegion_clicked();
    void on_btnLogin_clicked();
    void on_comboCountrys_currentIndexChanged(int index);
    void onPasswordEchoMode();
    void onInputLineEditTextChanged(const QString &text);
    void onQueryRegion(int ret, bool updateFile, QByteArray json);

private:
    struct LoginInput {
        bool reuse = false;
        QorvCountry country;
        QString account;
        QString password;
        bool autoLogin = false;
        bool rememb = false;
    };

    void buildRegionRow();
    void setAccountPlaceholder(int countryNum);
    // Runs on a pool thread; results reach the form by queued calls.
    void loginTask(const LoginInput &input);
    // 0, or the result that ends the login; refused says the region's
    // addresses were not allowed.
    int resolveRegion(const LoginInput &input, bool &refused);
    void storeLogin(const LoginInput &input);
    void loginFailed(int ret, bool refused);
    QString regionErrorText(int ret) const;
    QString loginErrorText(int ret) const;

    OstrelDb *db;
    QString appDir;
    QComboBox *comboCountrys = nullptr;
    QPushButton *btnRefreshRegion = nullptr;
    QLabel *labRegionIcon = nullptr;
    LoginFormParts ui;
    QAction *actEcho = nullptr;
    QTimer *autoTimer;  // "autoLoginTimer"
    std::atomic<bool> reuseAddresses{false};
    TaskGate tasks;  // last: it waits for the tasks before the rest goes
};

#endif  // FRMPLATFORMLOGIN_H
