#ifndef FRMVIDEOSYSTEM_H
#define FRMVIDEOSYSTEM_H

// The client's one top-level window after a login: a frameless window with
// its own title bar (name, page navigation, main and account menus, window
// buttons, CPU text) over a stack of pages. Which pages exist follows the
// login method, fixed at construction. The window also carries the client's
// end of the watchdog link, the power and window-state notices, and every
// way the process ends with an exit code for the watchdog.

#include <QList>
#include <QSharedPointer>
#include <QWidget>

#include <memory>

class FramelessWidget;
class FrmRecordSchedule;
class FrmVideoPreview;
class FrmVod;
class OstrelDb;
class QAction;
class QLocalSocket;
class QMenu;
class QStackedWidget;
class QToolButton;
class VersionNotice;

namespace Ui {
class FrmVideoSystemClass;
}

class FrmVideoSystem : public QWidget
{
    Q_OBJECT

public:
    // `db` is the login database the account changes go to; null means the
    // process-wide one.
    explicit FrmVideoSystem(QWidget *parent = nullptr, OstrelDb *db = nullptr);
    ~FrmVideoSystem() override;

    void toggleAutoLogin();
    void updateLanguageChecks();
    void logout();
    void changeLanguage(int index);

    QStackedWidget *pages() const { return stackedWidget; }
    const QList<QToolButton *> &navButtons() const { return btns; }
    QMenu *accountMenu() const { return menuAccount.get(); }
    QMenu *mainMenu() const { return menuMain.get(); }
    const QList<QAction *> &accountActions() const { return actsAccount; }
    const QList<QAction *> &languageActions() const { return actsLanguage; }
    const QList<QAction *> &helpActions() const { return actsHelp; }
    FramelessWidget *framelessWidget() const { return frameless; }
    QSharedPointer<QLocalSocket> watchdogSocket() const { return localSocket; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // Windows' power and system-command messages come as logind's sleep
    // notices and window-state changes instead (WindowPowerLink); nothing
    // here is handled and every message goes on.
    bool nativeEvent(const QByteArray &eventType, void *message, long *result) override;

public slots:
    void initForm();
    void initWidget();
    void initMenu();
    void initNav();
    void initSignalSlots();
    void initTray();
    void initDiskMonitor();
    void initOthers();
    void on_btnMenuClose_clicked();
    void on_btnMenuMax_clicked();
    void on_btnMenuMin_clicked();
    void buttonClicked();
    void slot_videoFullScreen(bool full);
    void slot_receiveLastestVersion(QString version, bool active);
    void onMismatchFwToolVersion();
    void slot_cpuUsage(double sysCpu, double procCpu);
    void onDiskNoSpaceLeft();
    void onKeyPressed(QString key);
    void onLoginTimeout();

private:
    void initPowerLink();
    void onAccountAction(QAction *action);
    void onBroadcastSearchException();
    void onPlatformServiceException();
    void onWatchdogGone();
    void setMaxButton(bool maximized);
    void endWith(int exitCode);

    std::unique_ptr<Ui::FrmVideoSystemClass> ui;
    OstrelDb *db;
    FramelessWidget *frameless = nullptr;
    QList<QToolButton *> btns;
    std::unique_ptr<QMenu> menuMain;
    std::unique_ptr<QMenu> menuAccount;
    QList<QAction *> actsAccount;
    QList<QAction *> actsLanguage;
    QList<QAction *> actsHelp;
    QStackedWidget *stackedWidget = nullptr;
    FrmVideoPreview *videoPreview = nullptr;
    FrmVod *vod = nullptr;
    FrmRecordSchedule *recordSchedule = nullptr;
    QSharedPointer<QLocalSocket> localSocket;
    VersionNotice *versionNotice = nullptr;
};

#endif  // FRMVIDEOSYSTEM_H
