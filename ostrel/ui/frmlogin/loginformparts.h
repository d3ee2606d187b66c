#ifndef LOGINFORMPARTS_H
#define LOGINFORMPARTS_H

// The controls the local and the platform login forms share, laid out the
// same way: account, password, the two boxes, the error line and the login
// button, below an optional row of the form's own.

class QAction;
class QCheckBox;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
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

// The error line and the login button as both forms set them.
void styleLoginForm(const LoginFormParts &parts);

#endif  // LOGINFORMPARTS_H
