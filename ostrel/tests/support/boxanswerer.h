#ifndef BOXANSWERER_H
#define BOXANSWERER_H

// Answers the toolkit's modal message boxes while a test runs, and records
// what each said.

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <vector>

#include "quimessagebox.h"

namespace ostrel_test {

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

}  // namespace ostrel_test

#endif  // BOXANSWERER_H
