#ifndef FRMVIDEOSYSTEM_TESTING_H
#define FRMVIDEOSYSTEM_TESTING_H

// What the main window's tests share: a fresh login database (admin signed
// in locally, or a cloud account), a per-user database, an empty device
// table, a watchdog server name nobody listens on unless a test serves it,
// and the window itself, built the way the start-up builds it and closed
// before the databases go.

#include <QApplication>
#include <QDateTime>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QUuid>
#include <QWindow>

#include <functional>
#include <memory>

#include "app/appdata.h"
#include "db/userdbv2.h"
#include "ipc/diskspacemonitor.h"
#include "support/ipcsignalrecorder.h"
#include "support/logintesting.h"
#include "support/testaccounts.h"
#include "ui/frmlogin/frmverifypwd.h"
#include "ui/frmvideosystem/frmvideosystem.h"

namespace mainwindowtest {

inline const QString kPlatformUserName = QStringLiteral("owner@example.com");

class MainWindowFixture : public logintest::LoginFixture
{
protected:
    void SetUp() override
    {
        LoginFixture::SetUp();
        QApplication::setQuitOnLastWindowClosed(false);
        ostrel_test::clearDeviceTables();
        AppData::Language = 0;
        AppData::ExitCode = 0;
        AppData::Maximized = false;
        AppData::FullScreen = false;
        AppData::setPatrolPara({});
        AppData::setRecordSchedule({});
        AppData::ServerName = QUuid::createUuid().toString();
        ASSERT_TRUE(UserDBV2::Instance()->open(appDir.filePath(QStringLiteral("config/user_admin.db"))));
        SystemConfig config;
        ASSERT_TRUE(UserDBV2::Instance()->getSystemConfig(config));
        AppData::setSystemConfig(config);
    }

    void TearDown() override
    {
        closeWindow();
        UserDBV2::Instance()->close();
        ostrel_test::clearDeviceTables();
        AppData::LoginMethod = 0;
        AppData::Language = 0;
        AppData::ExitCode = 0;
        LoginFixture::TearDown();
    }

    // A cloud account signed in, as the platform login leaves it.
    void signInPlatform(bool autoLogin = false)
    {
        PlatformUser user;
        user.UserName = kPlatformUserName;
        user.Password = QStringLiteral("cloud-pass-1");
        user.AutoLogin = autoLogin;
        user.LoginReq.md5Pwd = QStringLiteral("5a1c0e9b7d3f2e4a6b8c0d1e2f3a4b5c");
        user.LoginReq.countryCode = QStringLiteral("44");
        user.LoginReq.loggedIn = true;
        user.LoginRsp.userId = QStringLiteral("u-2002");
        user.LoginRsp.accessToken = QStringLiteral("access-token-1");
        user.LoginRsp.refreshToken = QStringLiteral("refresh-token-1");
        user.LoginRsp.expiresAt = int32_t(QDateTime::currentSecsSinceEpoch() + 7200);
        user.Region.CountryNum = 44;
        user.Region.ApiGwUrl = QStringLiteral("127.0.0.1");
        if (db->isPlatformUserExist(user.UserName)) {
            db->modifyPlatformUser(user);
        } else {
            db->addPlatformUser(user);
        }
        const QList<PlatformUser> stored = db->queryPlatformUsers();
        ASSERT_EQ(stored.size(), 1);
        AppData::setPlatformUser(stored.value(0));
        AppData::LoginMethod = 1;
    }

    FrmVideoSystem *makeWindow()
    {
        window = std::make_unique<FrmVideoSystem>(nullptr, db.get());
        return window.get();
    }

    // Shown maximised as the start-up shows it, and exposed.
    FrmVideoSystem *showWindow()
    {
        makeWindow();
        window->showMaximized();
        AppData::Maximized = true;
        EXPECT_TRUE(logintest::waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
        return window.get();
    }

    void closeWindow()
    {
        if (window) {
            window->close();
            window.reset();
        }
        DiskSpaceMonitor::Instance()->stop();
    }

    template <class T>
    T *child(const char *name)
    {
        return logintest::child<T>(window.get(), name);
    }

    QStringList navNames() const
    {
        QStringList names;
        for (QToolButton *btn : window->navButtons()) {
            names << btn->objectName();
        }
        return names;
    }

    // Answers the next password check with `password` (accepted when it is
    // the signed-in user's), or cancels it when `password` is null.
    void answerVerify(const QString &password)
    {
        auto *timer = new QTimer(window.get());
        QObject::connect(timer, &QTimer::timeout, timer, [timer, password] {
            auto *verify = qobject_cast<FrmVerifyPwd *>(QApplication::activeModalWidget());
            if (!verify || !verify->isVisible()) {
                return;
            }
            timer->deleteLater();
            timer->stop();
            if (password.isNull()) {
                verify->findChild<QPushButton *>(QStringLiteral("btnCancel"))->click();
                return;
            }
            verify->findChild<QLineEdit *>(QStringLiteral("lEditVerifyPassword"))->setText(password);
            verify->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
        });
        timer->start(10);
    }

    // The next modal window as `look` saw it, then rejected.
    struct SeenModal {
        QString className;
        QString title;
        int width = 0;
        QWidget *parent = nullptr;
        bool holdsMismatch = false;
    };
    void closeNextModal(SeenModal *seen)
    {
        auto *timer = new QTimer(window.get());
        QObject::connect(timer, &QTimer::timeout, timer, [timer, seen] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible()) {
                return;
            }
            timer->stop();
            timer->deleteLater();
            seen->className = QString::fromLatin1(dialog->metaObject()->className());
            seen->title = dialog->windowTitle();
            seen->width = dialog->width();
            seen->parent = dialog->parentWidget();
            seen->holdsMismatch = dialog->findChild<QWidget *>(QStringLiteral("labelCheckUpgrade")) != nullptr;
            dialog->reject();
        });
        timer->start(10);
    }

    static constexpr int kLoopNotEnded = -4711;

    // Runs the application's loop around `action` and returns the code the
    // loop ended with; kLoopNotEnded when the action did not end it.
    static int loopExitCodeOf(const std::function<void()> &action)
    {
        QObject guard;
        QTimer::singleShot(0, &guard, [&] {
            action();
            QTimer::singleShot(0, &guard, [] { QCoreApplication::exit(kLoopNotEnded); });
        });
        return QApplication::exec();
    }

    std::unique_ptr<FrmVideoSystem> window;
};

}  // namespace mainwindowtest

#endif  // FRMVIDEOSYSTEM_TESTING_H
