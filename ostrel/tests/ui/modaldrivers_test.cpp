// The tests' drivers of modal windows and signals: the answerer of toolkit
// boxes and of the non-native file dialog, and the recorder of every signal
// of several objects in one ordered list, also across threads.

#include <QFileDialog>
#include <QTemporaryDir>
#include <QThread>

#include "app/appevent.h"
#include "helper/quihelper.h"
#include "support/boxanswerer.h"
#include "support/logintesting.h"
#include "support/qtprinters.h"
#include "support/signalrecorder.h"
#include "testgui/helpertest.h"

namespace {

using ostrel_test::Box;
using ostrel_test::BoxAnswerer;
using ostrel_test::SignalRecorder;

// A message box blocks its caller in an event loop of its own, so the answerer has to exist before
// the first call. The callback picks the button by the box's text, and the boxes are kept in the
// order they appeared.
TEST(BoxAnswererTest, AnswersTheToolkitsMessageBoxes)
{
    helpertest::ensureApp();
    BoxAnswerer answerer([](const Box &box) {
        return box.text == QStringLiteral("go on?") ? int(QMessageBox::Yes) : int(QMessageBox::No);
    });
    EXPECT_EQ(QUIHelper::showMessageBoxQuestion(QStringLiteral("Confirm"), QStringLiteral("go on?")),
              int(QMessageBox::Yes));
    EXPECT_EQ(QUIHelper::showMessageBoxQuestion(QStringLiteral("Confirm"), QStringLiteral("stop?")),
              int(QMessageBox::No));
    QUIHelper::showMessageBoxError(QStringLiteral("Alert"), QStringLiteral("broken"), 0, true);
    ASSERT_EQ(answerer.boxes.size(), 3u);
    EXPECT_EQ(answerer.boxes[0].title, QStringLiteral("Confirm"));
    EXPECT_EQ(answerer.boxes[1].text, QStringLiteral("stop?"));
    EXPECT_EQ(answerer.boxes[2].text, QStringLiteral("broken"));
}

TEST(BoxAnswererTest, ChoosesOrCancelsInTheNonNativeFileDialog)
{
    helpertest::ensureApp();
    QTemporaryDir dir;
    const QString wanted = dir.filePath(QStringLiteral("export.json"));
    // The callback holds this string by reference, so changing it between two calls changes the
    // next answer: a path is chosen, and an empty string cancels.
    QString answerNext = wanted;
    BoxAnswerer answerer([](const Box &) { return int(QMessageBox::No); },
                         [&](QFileDialog *) { return answerNext; });
    auto ask = [&] {
        QFileDialog dialog(nullptr, QStringLiteral("Save As"), dir.path());
        // A native dialog is not made of Qt widgets, and the answerer could not work it.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };
    EXPECT_EQ(ask(), wanted);
    answerNext.clear();
    EXPECT_EQ(ask(), QString());
    EXPECT_EQ(answerer.fileDialogs, (std::vector<QString>{QStringLiteral("Save As"), QStringLiteral("Save As")}));
    // Choosing a name doesn't create the file, so no question about overwriting comes up.
    EXPECT_TRUE(answerer.boxes.empty());
}

TEST(SignalRecorderTest, OneOrderedListAcrossObjectsAndThreads)
{
    helpertest::ensureApp();
    AppEvent first;
    AppEvent second;
    SignalRecorder heard;
    heard.record(&first);
    heard.record(&second);
    emit first.sig_loginAccepted(1);
    emit second.sig_focusDeviceWidget(QStringLiteral("SN-1"));
    QThread worker;
    // The direct connection runs the lambda in the worker, where started is emitted. The QThread
    // object itself belongs to the main thread, so a default connection would queue the call
    // there, and wait() below would block the very thread meant to run it.
    QObject::connect(&worker, &QThread::started, &worker, [&] {
        emit first.sig_changeVideoPanelClicked(QStringLiteral("preview"), 2, 3);
        worker.quit();
    }, Qt::DirectConnection);
    worker.start();
    // Once the worker has ended, its emission is in the list, so the next one is surely the fourth
    // and the order checked below is fixed.
    ASSERT_TRUE(worker.wait(10000));
    emit first.sig_loginAccepted(0);

    const std::vector<ostrel_test::Emission> all = heard.emissions();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].sender, &first);
    EXPECT_EQ(all[0].signal, QByteArray("sig_loginAccepted"));
    EXPECT_EQ(all[0].args, QVariantList{1});
    EXPECT_EQ(all[1].sender, &second);
    EXPECT_EQ(all[1].args, QVariantList{QStringLiteral("SN-1")});
    EXPECT_EQ(all[2].signal, QByteArray("sig_changeVideoPanelClicked"));
    EXPECT_EQ(all[2].args, (QVariantList{QStringLiteral("preview"), 2, 3}));
    EXPECT_EQ(heard.count("sig_loginAccepted"), 2);
    // of() keeps the order of arrival, so its last entry is the emission made after the worker
    // ended.
    EXPECT_EQ(heard.of("sig_loginAccepted").back().args, QVariantList{0});
    heard.clear();
    EXPECT_TRUE(heard.emissions().empty());
}

}  // namespace
