// The application signal hub: its signals in order with their signatures,
// delivery from a worker thread to a GUI-thread listener, and signals nobody
// hears.

#include <gtest/gtest.h>

#include <iterator>

#include <QMetaMethod>
#include <QSignalSpy>
#include <QThread>

#include "app/appevent.h"
#include "support/testapplication.h"
#include "testsupport/wait_qt.h"

TEST(AppEvent, SignalsInOrder)
{
    const char *const expected[] = {
        "sig_loginAccepted(int)",
        "sig_showMinimaxed()",
        "sig_exitProgram()",
        "sig_exitProgram2(QString)",
        "sig_npcapStartupException()",
        "sig_loginTimeout()",
        "sig_qorvUseragentException()",
        "sig_mismatchFwToolVersion()",
        "sig_updatePageNumber(int,int)",
        "sig_videoPagePrev()",
        "sig_videoPageNext()",
        "sig_videoFullScreen(bool)",
        "sig_changeVideoPanelClicked(QString,int,int)",
        "sig_changeVideoPanel(int,int)",
        "sig_searchedTableHeaderCheckStateChanged(int)",
        "sig_addedTableHeaderCheckStateChanged(int)",
        "sig_focusDeviceWidget(QString)",
        "sig_videoScaleMode(int)",
        "sig_videoWidgetFocusIn(QString)",
        "sig_ptzMousePressed(int,QString)",
        "sig_ptzMouseReleased(int,QString)",
        "sig_ptzPresetPostionCmd(int,int)",
        "sig_recordIntervalChanged(int)",
        "sig_syncSystemTime(bool)",
        "sig_drawTimeRuler(qlonglong,qlonglong)",
        "sig_clearTimeRuler()",
        "sig_updateTimeRuler()",
        "sig_vodVideoFullScreen(bool)",
        "sig_notifyOpTipsEnabled(bool)",
        "sig_notifyTipsPosition(int)",
        "sig_notifyAlarmTipsEnabed(bool)",
        "sig_notifyAlarmPopup(bool)",
        "sig_dailyLogTimeout()",
    };
    const QMetaObject &meta = AppEvent::staticMetaObject;
    QStringList signalsFound;
    int others = 0;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        if (method.methodType() == QMetaMethod::Signal) {
            signalsFound << QString::fromLatin1(method.methodSignature());
        } else {
            ++others;
        }
    }
    ASSERT_EQ(signalsFound.size(), int(std::size(expected)));
    for (int i = 0; i < signalsFound.size(); ++i) {
        EXPECT_EQ(signalsFound.at(i).toStdString(), expected[i]) << "signal " << i;
    }
    EXPECT_EQ(others, 0);  // no slots, no invokables
    EXPECT_EQ(meta.propertyCount() - meta.propertyOffset(), 0);
    // The PTZ pad connects by these signatures.
    EXPECT_GE(meta.indexOfSignal("sig_ptzMousePressed(int,QString)"), 0);
}

TEST(AppEvent, WorkerSignalReachesTheGuiThread)
{
    AppEvent *hub = AppEvent::Instance();
    EXPECT_EQ(hub, AppEvent::Instance());
    EXPECT_EQ(hub->parent(), nullptr);

    QObject receiver;
    QThread *heardOn = nullptr;
    int heard = 0;
    QObject::connect(hub, &AppEvent::sig_qorvUseragentException, &receiver, [&] {
        heardOn = QThread::currentThread();
        ++heard;
    });

    std::unique_ptr<QThread> worker(QThread::create([hub] { emit hub->sig_qorvUseragentException(); }));
    worker->start();
    ASSERT_TRUE(worker->wait(30000));
    EXPECT_EQ(heard, 0);  // queued: heard only when the GUI thread runs its events
    ostrel::testsupport::waitUntilPumping([&] { return heard != 0; });
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(heardOn, QCoreApplication::instance()->thread());
}

TEST(AppEvent, SignalsNobodyHearsDoNothing)
{
    AppEvent *hub = AppEvent::Instance();
    QSignalSpy exit(hub, &AppEvent::sig_exitProgram);
    emit hub->sig_exitProgram2(QStringLiteral("bye"));
    emit hub->sig_searchedTableHeaderCheckStateChanged(2);
    emit hub->sig_addedTableHeaderCheckStateChanged(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(exit.count(), 0);
    EXPECT_TRUE(hub->children().isEmpty());
    EXPECT_TRUE(hub->dynamicPropertyNames().isEmpty());
}
