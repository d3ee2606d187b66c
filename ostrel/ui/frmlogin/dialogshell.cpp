#include "dialogshell.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariant>

#include "helper/quihelper.h"
#include "wyvframelessdialog.h"

namespace {

QPushButton *titleButton(QWidget *parent, const char *name)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFixedSize(30, 30);
    button->setFlat(true);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

}  // namespace

DialogShell buildDialogShell(WyvFramelessDialog *dialog, bool withMinimise)
{
    DialogShell shell;
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    shell.title = new QWidget(dialog);
    shell.title->setObjectName(QStringLiteral("QUIWidgetTitle"));
    shell.title->setMinimumHeight(45);
    auto *titleLayout = new QHBoxLayout(shell.title);
    titleLayout->setContentsMargins(9, 0, 6, 0);
    shell.icon = new QLabel(shell.title);
    shell.icon->setObjectName(QStringLiteral("QUILabIco"));
    shell.caption = new QLabel(shell.title);
    shell.caption->setObjectName(QStringLiteral("QUILabTitle"));
    titleLayout->addWidget(shell.icon);
    titleLayout->addWidget(shell.caption, 1);
    if (withMinimise) {
        shell.minimise = titleButton(shell.title, "btnMenuMin");
        titleLayout->addWidget(shell.minimise);
    }
    shell.close = titleButton(shell.title, "btnMenuClose");
    titleLayout->addWidget(shell.close);
    layout->addWidget(shell.title);

    shell.main = new QWidget(dialog);
    shell.main->setObjectName(QStringLiteral("QUIWidgetMain"));
    auto *mainLayout = new QVBoxLayout(shell.main);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(shell.main, 1);
    return shell;
}

void initDialogShell(WyvFramelessDialog *dialog, const DialogShell &shell, const QString &caption)
{
    const QString titleBar = QStringLiteral("titleBar");
    shell.title->setProperty("form", titleBar);
    shell.close->setProperty("form", titleBar);
    shell.close->setProperty("class", QStringLiteral("close"));
    QUIHelper::setSvgIcon(shell.close, QStringLiteral(":/primary/mw_close.svg"));
    if (shell.minimise) {
        shell.minimise->setProperty("form", titleBar);
        QUIHelper::setSvgIcon(shell.minimise, QStringLiteral(":/primary/mw_minimize.svg"));
    }
    shell.main->setProperty("form", QStringLiteral("context"));
    shell.icon->setVisible(false);
    shell.caption->setText(caption);
    dialog->setWindowTitle(caption);

    dialog->setTitleBar(shell.title);
    dialog->setResizeable(false);
    dialog->addIgnoreWidget(shell.icon);
    dialog->addIgnoreWidget(shell.caption);
}
