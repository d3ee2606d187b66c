#include "ipaddress.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

const char kFormProperty[] = "form";
const char kFormValue[] = "context";

QLabel *makeDot(QWidget *parent)
{
    auto *label = new QLabel(QStringLiteral("."), parent);
    label->setAlignment(Qt::AlignCenter);
    label->setProperty(kFormProperty, kFormValue);
    return label;
}

QLineEdit *makeField(const QString &name, QValidator *validator, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setAlignment(Qt::AlignCenter);
    field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    field->setValidator(validator);
    field->setProperty(kFormProperty, kFormValue);
    return field;
}

// A complete address: four numbers of 0 to 255, ASCII digits only (a field
// could not hold any other digit).
const QRegularExpression &addressPattern()
{
    static const QRegularExpression pattern(QStringLiteral(
        "\\A(?:(?:2[0-4][0-9]|25[0-5]|[01]?[0-9][0-9]?)\\.){3}(?:2[0-4][0-9]|25[0-5]|[01]?[0-9][0-9]?)\\z"));
    return pattern;
}

}  // namespace

IPAddress::IPAddress(QWidget *parent)
    : QWidget(parent),
      bgColor(QStringLiteral("#FFFFFF")),
      borderColor(QStringLiteral("#A6B5B8")),
      borderRadius(3)
{
    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frameIP"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(frame);

    // Refuses any keystroke that cannot lead to a number of 0 to 255.
    auto *validator = new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("(2[0-5]{2}|2[0-4][0-9]|[0-1]?[0-9]{1,2})")), this);

    txtIP1 = makeField(QStringLiteral("txtIP1"), validator, frame);
    labDot1 = makeDot(frame);
    txtIP2 = makeField(QStringLiteral("txtIP2"), validator, frame);
    labDot2 = makeDot(frame);
    txtIP3 = makeField(QStringLiteral("txtIP3"), validator, frame);
    labDot3 = makeDot(frame);
    txtIP4 = makeField(QStringLiteral("txtIP4"), validator, frame);

    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(txtIP1);
    row->addWidget(labDot1);
    row->addWidget(txtIP2);
    row->addWidget(labDot2);
    row->addWidget(txtIP3);
    row->addWidget(labDot3);
    row->addWidget(txtIP4);

    for (QLineEdit *field : {txtIP1, txtIP2, txtIP3, txtIP4}) {
        field->installEventFilter(this);
        connect(field, &QLineEdit::textChanged, this, &IPAddress::textChanged);
    }
}

QString IPAddress::getIP() const
{
    return ip;
}

QList<QWidget *> IPAddress::getTabWidgets() const
{
    return {txtIP1, txtIP2, txtIP3, txtIP4};
}

bool IPAddress::isField(QObject *object) const
{
    return object == txtIP1 || object == txtIP2 || object == txtIP3 || object == txtIP4;
}

bool IPAddress::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && isField(watched)) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->text() == QLatin1String("."))
            focusNextChild();
        else if (key->key() == Qt::Key_Backspace && static_cast<QLineEdit *>(watched)->text().isEmpty())
            focusPreviousChild();
    }
    return QWidget::eventFilter(watched, event);
}

QSize IPAddress::sizeHint() const
{
    return QSize(250, 20);
}

QSize IPAddress::minimumSizeHint() const
{
    return QSize(30, 10);
}

void IPAddress::textChanged(const QString &)
{
    ip = QStringLiteral("%1.%2.%3.%4").arg(txtIP1->text(), txtIP2->text(), txtIP3->text(), txtIP4->text());
    emit sig_textChanged(ip);
}

void IPAddress::setIP(const QString &ip)
{
    if (!addressPattern().match(ip).hasMatch() || ip == this->ip)
        return;
    this->ip = ip;

    // Each field that really changes composes and reports once.
    const QStringList parts = ip.split(QLatin1Char('.'));
    txtIP1->setText(parts.at(0));
    txtIP2->setText(parts.at(1));
    txtIP3->setText(parts.at(2));
    txtIP4->setText(parts.at(3));
}

void IPAddress::clear()
{
    txtIP1->clear();
    txtIP2->clear();
    txtIP3->clear();
    txtIP4->clear();
    txtIP1->setFocus();
}

void IPAddress::setBgColor(const QString &bgColor)
{
    this->bgColor = bgColor;
}

void IPAddress::setBorderColor(const QString &borderColor)
{
    this->borderColor = borderColor;
}

void IPAddress::setBorderRadius(int borderRadius)
{
    this->borderRadius = borderRadius;
}
