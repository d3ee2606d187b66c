#ifndef SECRETFIELDS_H
#define SECRETFIELDS_H

// What every password field of the client shares: the one ASCII-only
// validator, the masked field with its show/hide action, and the comparison
// of secrets.

#include <QString>

class QAction;
class QLineEdit;
class QObject;
class QValidator;

namespace secretfields {

// Takes any text of U+0000 to U+007F only; anything else cannot be typed or
// pasted.
QValidator *asciiValidator(QObject *parent);

// Limits the field to maxLength ASCII characters, turns input methods off
// and adds the leading icon when one is named.
void makeAsciiField(QLineEdit *edit, int maxLength, const QString &leadingIcon = QString());

// makeAsciiField, masked, with a trailing show/hide action (returned) whose
// icon starts as the "hidden" one.
QAction *makePasswordField(QLineEdit *edit, int maxLength, const QString &leadingIcon = QString());

// Masked becomes clear (the "shown" icon), clear becomes masked (the
// "hidden" icon); other echo modes stay.
void toggleEcho(QLineEdit *edit, QAction *action);

// Equal texts, taking the same time wherever they differ.
bool sameSecret(const QString &a, const QString &b);

}  // namespace secretfields

#endif  // SECRETFIELDS_H
