/*
 * Puts together the grid body of a password dialog, from the top down. passwordGrid comes first
 * and hangs the grid into the area's layout; the later calls find their parent widget through that
 * link. Each row goes below the rows present, so fields are added before the buttons, which close
 * the grid with a stretch. connectPasswordButtons then ties the finished buttons to the dialog's
 * callbacks.
 */
#include "passwordform.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

QGridLayout *passwordGrid(QWidget *area)
{
    auto *grid = new QGridLayout;
    grid->setContentsMargins(25, 20, 25, 15);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(12);
    // The area must already have a box layout; with another kind, or none, the cast gives null.
    // Only after addLayout does the grid's parentWidget() return the area.
    qobject_cast<QBoxLayout *>(area->layout())->addLayout(grid);
    return grid;
}

QLineEdit *addPasswordRow(QGridLayout *grid, const char *name, const QString &label)
{
    QWidget *area = grid->parentWidget();
    // A new QGridLayout already counts one row, so the first field lands in row 1 and the next in
    // row 2.
    const int row = grid->rowCount();
    auto *caption = new QLabel(label, area);
    auto *edit = new QLineEdit(area);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMinimumHeight(35);
    grid->addWidget(caption, row, 0);
    grid->addWidget(edit, row, 1);
    return edit;
}

PasswordFormButtons addPasswordButtons(QGridLayout *grid, const QString &ok, const QString &cancel)
{
    QWidget *area = grid->parentWidget();
    PasswordFormButtons parts;
    parts.tips = new QLabel(area);
    parts.tips->setObjectName(QStringLiteral("labTips"));
    parts.tips->setFixedHeight(30);
    parts.tips->setAlignment(Qt::AlignCenter);
    parts.tips->setProperty("class", QStringLiteral("danger"));
    const int row = grid->rowCount();
    // The error line spans the caption and the field column. After one field it is row 2, the
    // buttons are row 3 and the stretch is row 4.
    grid->addWidget(parts.tips, row, 0, 1, 2);

    auto *buttons = new QHBoxLayout;
    parts.ok = new QPushButton(ok, area);
    parts.ok->setObjectName(QStringLiteral("btnOK"));
    parts.ok->setMinimumHeight(35);
    parts.ok->setProperty("class", QStringLiteral("important"));
    parts.cancel = new QPushButton(cancel, area);
    parts.cancel->setObjectName(QStringLiteral("btnCancel"));
    parts.cancel->setMinimumHeight(35);
    buttons->addWidget(parts.ok);
    buttons->addWidget(parts.cancel);
    grid->addLayout(buttons, row + 1, 0, 1, 2);
    // This empty last row takes the spare height; a field added later would land beneath it.
    grid->setRowStretch(row + 2, 1);
    return parts;
}

void connectPasswordButtons(QWidget *dialog, QPushButton *close, const PasswordFormButtons &buttons,
                            const std::function<void()> &onClose, const std::function<void()> &onOk,
                            const std::function<void()> &onCancel)
{
    QObject::connect(close, &QPushButton::clicked, dialog, onClose);
    QObject::connect(buttons.ok, &QPushButton::clicked, dialog, onOk);
    QObject::connect(buttons.cancel, &QPushButton::clicked, dialog, onCancel);
}
