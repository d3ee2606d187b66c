#ifndef CHOOSERANSWERER_H
#define CHOOSERANSWERER_H

// Answers the group chooser once it is up: picks the group and accepts, or
// cancels with an empty group; records the shell's title, title bar height
// and parent.

#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include "ui/frmdevmgr/frmselectgroup.h"

namespace ostrel_test {

class ChooserAnswerer : public QObject
{
public:
    explicit ChooserAnswerer(QString group) : group(std::move(group))
    {
        connect(&timer, &QTimer::timeout, this, [this] { look(); });
        timer.start(10);
    }

    // The group to pick from now on; empty cancels.
    void pick(const QString &next) { group = next; }

    QString title;
    int titleHeight = 0;
    QPointer<QWidget> parent;
    bool parentless = false;
    int seen = 0;

private:
    void look()
    {
        QWidget *modal = QApplication::activeModalWidget();
        auto *form = modal ? modal->findChild<FrmSelectGroup *>() : nullptr;
        if (!form || !modal->isVisible()) {
            return;
        }
        ++seen;
        title = modal->windowTitle();
        if (auto *bar = modal->findChild<QWidget *>(QStringLiteral("QUIWidgetTitle"))) {
            titleHeight = bar->height();
        }
        parent = modal->parentWidget();
        parentless = modal->parentWidget() == nullptr;
        if (group.isEmpty()) {
            form->findChild<QPushButton *>(QStringLiteral("btnCancel"))->click();
            return;
        }
        form->findChild<QComboBox *>(QStringLiteral("comboBoxGroup"))->setCurrentText(group);
        form->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
    }

    QString group;
    QTimer timer;
};

}  // namespace ostrel_test

#endif  // CHOOSERANSWERER_H
