#include "overlayform.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include "ipc/ipchelper.h"
#include "ui/frmlogin/secretfields.h"

namespace {

constexpr int kButtonWidth = 100;
constexpr int kButtonHeight = 35;
constexpr int kFieldHeight = 30;
// Device passwords of the LAN protocols fit in 32 bytes.
constexpr int kPasswordLength = 32;

QPushButton *button(QWidget *parent, const QString &name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setMinimumSize(kButtonWidth, kButtonHeight);
    return b;
}

}  // namespace

OverlayForm buildOverlayForm(QWidget *overlay, const QString &title, const QString &fieldsName, int maxWorkWidth,
                             const QString &okText, const QString &cancelText)
{
    OverlayForm form;
    overlay->setAttribute(Qt::WA_TranslucentBackground);
    overlay->setProperty("class", "shadow");
    // The panel in the middle, the rest of the layer around it.
    auto *outer = new QGridLayout(overlay);
    form.work = new QWidget(overlay);
    form.work->setObjectName(QStringLiteral("widgetWork"));
    form.work->setProperty("class", "shadowWork");
    form.work->setMaximumWidth(maxWorkWidth);
    form.work->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    outer->addWidget(form.work, 1, 1);
    for (int edge : {0, 2}) {
        outer->setRowStretch(edge, 1);
        outer->setColumnStretch(edge, 1);
    }

    auto *column = new QVBoxLayout(form.work);
    form.title = new QLabel(title, form.work);
    form.title->setObjectName(QStringLiteral("labTitle"));
    form.title->setProperty("form", "titleBar");
    column->addWidget(form.title);

    form.fields = new QWidget(form.work);
    form.fields->setObjectName(fieldsName);
    form.fields->setProperty("class", "shadowWork");
    form.grid = new QGridLayout(form.fields);
    column->addWidget(form.fields);

    form.tips = new QLabel(form.work);
    form.tips->setObjectName(QStringLiteral("labTips"));
    form.tips->setProperty("class", "danger");
    form.tips->setTextFormat(Qt::PlainText);
    column->addWidget(form.tips);

    auto *buttons = new QHBoxLayout;
    form.ok = button(form.work, QStringLiteral("btnOK"), okText);
    form.ok->setProperty("class", "important");
    form.cancel = button(form.work, QStringLiteral("btnCancel"), cancelText);
    buttons->addStretch();
    buttons->addWidget(form.ok);
    buttons->addWidget(form.cancel);
    buttons->addStretch();
    column->addLayout(buttons);
    return form;
}

void addOverlayRow(const OverlayForm &form, const QString &label, QWidget *field, const QString &name)
{
    const int row = form.grid->rowCount();
    auto *text = new QLabel(label, form.fields);
    field->setParent(form.fields);
    field->setObjectName(name);
    field->setMinimumHeight(kFieldHeight);
    // One line high, whatever the editor's own policy.
    field->setSizePolicy(field->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    form.grid->addWidget(text, row, 0);
    form.grid->addWidget(field, row, 1);
}

QAction *makeOverlayPasswordField(QLineEdit *edit)
{
    return secretfields::makePasswordField(edit, kPasswordLength);
}

void fillGroupNames(QComboBox *combo)
{
    combo->clear();
    combo->addItems(IPCHelper::getGroupNames());
    combo->setCurrentIndex(0);
}
