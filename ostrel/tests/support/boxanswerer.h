#ifndef BOXANSWERER_H
#define BOXANSWERER_H

// Answers the modal windows a test opens while it runs, and records what
// each said: every box of the toolkit (message, tip and splash boxes: a
// dialog with a "QUILabInfo" line) and Qt's own, non-native file dialog.

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <vector>

namespace ostrel_test {

struct Box {
    QString title;
    QString text;
};

class BoxAnswerer : public QObject
{
public:
    // Gets a box and returns QMessageBox::Yes (OK, or accept where the box
    // has no such button) or QMessageBox::No (Cancel, or reject); it may run
    // more of the test first, with the box open.
    using Answer = std::function<int(const Box &)>;
    // Gets a file dialog and returns the path to choose; empty cancels it.
    using FileAnswer = std::function<QString(QFileDialog *)>;

    explicit BoxAnswerer(Answer answer, FileAnswer fileAnswer = {})
        : answer(std::move(answer)), fileAnswer(std::move(fileAnswer))
    {
        connect(&timer, &QTimer::timeout, this, &BoxAnswerer::look);
        timer.start(10);
    }

    std::vector<Box> boxes;
    std::vector<QString> fileDialogs;  // their window titles

private:
    void look()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == answering || !modal->isVisible()) {
            return;
        }
        answering = modal;
        if (auto *files = qobject_cast<QFileDialog *>(modal)) {
            answerFile(files);
        } else if (auto *dialog = qobject_cast<QDialog *>(modal)) {
            answerBox(dialog);
        }
        answering = nullptr;
    }

    void answerBox(QDialog *dialog)
    {
        auto *info = dialog->findChild<QLabel *>(QStringLiteral("QUILabInfo"));
        if (!info) {
            return;  // not one of the toolkit's boxes
        }
        auto *title = dialog->findChild<QLabel *>(QStringLiteral("QUILabTitle"));
        const Box seen{title ? title->text() : QString(), info->text()};
        boxes.push_back(seen);
        const bool yes = answer(seen) == QMessageBox::Yes;
        auto *button = dialog->findChild<QPushButton *>(yes ? QStringLiteral("btnOk") : QStringLiteral("btnCancel"));
        if (button) {
            button->click();
        } else if (yes) {
            dialog->accept();
        } else {
            dialog->reject();
        }
    }

    void answerFile(QFileDialog *files)
    {
        fileDialogs.push_back(files->windowTitle());
        const QString path = fileAnswer ? fileAnswer(files) : QString();
        if (path.isEmpty()) {
            files->reject();
            return;
        }
        // Typed into the file name box in the path's folder, as a user does.
        // selectFile() writes that box only while it has no focus, and the
        // focus comes with the window's activation, which the platform hands
        // over some time after the show; once it was there the dialog
        // answered with the folder it started in.
        auto *name = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!name) {
            qWarning("BoxAnswerer: the file dialog has no file name box; cancelled");
            files->reject();
            return;
        }
        files->setDirectory(QFileInfo(path).absolutePath());
        name->setText(path);
        static_cast<QDialog *>(files)->accept();  // its own accept, through the public base
    }

    Answer answer;
    FileAnswer fileAnswer;
    QTimer timer;
    QWidget *answering = nullptr;
};

}  // namespace ostrel_test

#endif  // BOXANSWERER_H
