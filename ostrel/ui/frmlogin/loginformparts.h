#ifndef LOGINFORMPARTS_H
#define LOGINFORMPARTS_H

// The controls the local and the platform login forms share, laid out the
// same way: account, password, the two boxes, the error line and the login
// button, below an optional row of the form's own.

#include <QString>

#include <functional>

class QAction;
class QCheckBox;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QTimer;
class QWidget;

struct LoginFormParts {
    QWidget *inner = nullptr;  // carries "form" = "context"
    QLineEdit *userName = nullptr;
    QLineEdit *password = nullptr;
    QCheckBox *rememb = nullptr;
    QCheckBox *autoLogin = nullptr;
    QLabel *tips = nullptr;
    QPushButton *login = nullptr;
};

// Builds the controls into `form` (which must have no layout yet); `topRow`,
// when given, comes first.
LoginFormParts buildLoginForm(QWidget *form, QLayout *topRow = nullptr);

// The single-shot timer "autoLoginTimer" of the automatic login, 200 ms.
QTimer *makeAutoLoginTimer(QWidget *form);

// The error line and the login button as both forms set them, the texts of
// the boxes and the button, and the account and password fields with their
// limits and icons. Returns the password's show/hide action.
struct LoginFormTexts {
    QString remember, automatic, login, password;
};
QAction *initLoginForm(const LoginFormParts &parts, const LoginFormTexts &texts, int accountLength,
                       int passwordLength);

// A click on login and the automatic login timer run `login`, the show/hide
// action `toggleEcho`, an edit of either field `edited`; showing the form
// makes its login button the default.
void connectLoginForm(QWidget *form, const LoginFormParts &parts, QAction *echo, QTimer *autoTimer,
                      const std::function<void()> &login, const std::function<void()> &toggleEcho,
                      const std::function<void()> &edited);

#endif  // LOGINFORMPARTS_H
