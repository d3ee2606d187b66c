/*
 * Sets up account and password fields and compares secrets. makePasswordField builds on
 * makeAsciiField and returns the action that toggleEcho later needs along with the same field. The
 * field's echo mode is the state; the action's icon and its "iconFile" property follow it.
 */
#include "secretfields.h"

#include <QAction>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

#include "helper/quihelper.h"

namespace secretfields {

namespace {

const QString kShownIcon = QStringLiteral(":/primary/show_password.svg");
const QString kHiddenIcon = QStringLiteral(":/primary/hide_password.svg");
constexpr int kIconSize = 15;

QIcon icon(const QString &file)
{
    return QUIHelper::svg2ico(file, QSize(kIconSize, kIconSize));
}

}  // namespace

QValidator *asciiValidator(QObject *parent)
{
    // The validator matches the whole text, so no leading anchor is needed: pasting "abcé" is
    // refused entirely. Empty text counts as unfinished, so the field can still be cleared.
    static const QRegularExpression ascii(QStringLiteral("[\\x{0000}-\\x{007f}]+$"));
    return new QRegularExpressionValidator(ascii, parent);
}

void makeAsciiField(QLineEdit *edit, int maxLength, const QString &leadingIcon)
{
    edit->setMaxLength(maxLength);
    edit->setValidator(asciiValidator(edit));
    edit->setAttribute(Qt::WA_InputMethodEnabled, false);
    if (!leadingIcon.isEmpty()) {
        edit->addAction(icon(leadingIcon), QLineEdit::LeadingPosition);
    }
}

QAction *makePasswordField(QLineEdit *edit, int maxLength, const QString &leadingIcon)
{
    makeAsciiField(edit, maxLength, leadingIcon);
    edit->setEchoMode(QLineEdit::Password);
    QAction *action = edit->addAction(icon(kHiddenIcon), QLineEdit::TrailingPosition);
    // A QIcon does not tell which file it came from, so the name is kept beside it; toggleEcho
    // changes both together.
    action->setProperty("iconFile", kHiddenIcon);
    return action;
}

void toggleEcho(QLineEdit *edit, QAction *action)
{
    if (edit->echoMode() == QLineEdit::Password) {
        edit->setEchoMode(QLineEdit::Normal);
        action->setIcon(icon(kShownIcon));
        action->setProperty("iconFile", kShownIcon);
    } else if (edit->echoMode() == QLineEdit::Normal) {
        edit->setEchoMode(QLineEdit::Password);
        action->setIcon(icon(kHiddenIcon));
        action->setProperty("iconFile", kHiddenIcon);
    }
}

bool sameSecret(const QString &a, const QString &b)
{
    const int length = qMax(a.size(), b.size());
    // Starting from the lengths keeps a text apart from the same text with U+0000 appended, which
    // the loop alone would see as equal.
    unsigned diff = unsigned(a.size() ^ b.size());
    // There is no early exit: differences pile up in diff, as "b" ^ "c" gives 1 (98 ^ 99), and the
    // loop runs to the longer length. Two empty texts compare equal.
    for (int i = 0; i < length; ++i) {
        const unsigned x = i < a.size() ? a.at(i).unicode() : 0u;
        const unsigned y = i < b.size() ? b.at(i).unicode() : 0u;
        diff |= x ^ y;
    }
    return diff == 0;
}

}  // namespace secretfields
