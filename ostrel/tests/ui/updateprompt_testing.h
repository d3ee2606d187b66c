#ifndef UPDATEPROMPT_TESTING_H
#define UPDATEPROMPT_TESTING_H

// What the tests of the update prompts share: the widget application, the
// ToolOTA fixture against the fake update service, and an answerer of the
// toolkit's modal message boxes that records what they said.

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <vector>

#include "app/appdata.h"
#include "quimessagebox.h"
#include "testgui/helpertest.h"
#include "toolota_testing.h"

namespace prompttest {

struct Box {
    QString title;
    QString text;
};

// Answers every modal message box that opens while it lives: `answer` gets
// the box and returns QMessageBox::Yes (OK) or QMessageBox::No (Cancel); it
// may run more of the test first, with the box open.
class BoxAnswerer : public QObject
{
public:
    using Answer = std::function<int(const Box &)>;

    explicit BoxAnswerer(Answer answer) : answer(std::move(answer))
    {
        connect(&timer, &QTimer::timeout, this, &BoxAnswerer::look);
        timer.start(10);
    }

    std::vector<Box> boxes;

private:
    void look()
    {
        auto *box = qobject_cast<QUIMessageBox *>(QApplication::activeModalWidget());
        if (!box || box == answering || !box->isVisible()) {
            return;
        }
        answering = box;
        const Box seen{box->findChild<QLabel *>(QStringLiteral("QUILabTitle"))->text(),
                       box->findChild<QLabel *>(QStringLiteral("QUILabInfo"))->text()};
        boxes.push_back(seen);
        const int reply = answer(seen);
        box->findChild<QPushButton *>(reply == QMessageBox::Yes ? QStringLiteral("btnOk") : QStringLiteral("btnCancel"))
            ->click();
        answering = nullptr;
    }

    Answer answer;
    QTimer timer;
    QUIMessageBox *answering = nullptr;
};

class PromptFixture : public otatest::OtaFixture
{
protected:
    void SetUp() override
    {
        helpertest::ensureApp();
        otatest::OtaFixture::SetUp();
        AppData::VersionText = ToolOTA::appVersionText();
    }
};

}  // namespace prompttest

#endif  // UPDATEPROMPT_TESTING_H
