/*
 * Builds, fills and wires the set of controls that a login form is made of. The order is
 * buildLoginForm, which creates the widgets and returns pointers to them, then initLoginForm,
 * which sets texts and limits and returns the echo action, and last connectLoginForm, which needs
 * that action and the timer from makeAutoLoginTimer. The form's own behaviour comes in as
 * callbacks, so nothing here knows about accounts. All objects end up owned by the form through
 * Qt's parent tree; the returned struct only points at them.
 */
#include "loginformparts.h"

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "secretfields.h"

namespace {

// Showing a form makes its login button the dialog's default, so Enter in
// either field logs in on the tab in view.
class DefaultOnShow : public QObject
{
public:
    DefaultOnShow(QPushButton *button, QObject *parent) : QObject(parent), button(button) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            button->setDefault(true);
        }
        // The base class returns false, so the show event still reaches the form after the button
        // was made the default.
        return QObject::eventFilter(watched, event);
    }

private:
    QPushButton *button;
};

template <class T>
T *named(QWidget *parent, const char *name)
{
    auto *widget = new T(parent);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

}  // namespace

LoginFormParts buildLoginForm(QWidget *form, QLayout *topRow)
{
    LoginFormParts parts;
    // A layout created with the form as parent installs itself there, which Qt refuses when the
    // form already has one. Its margins are zero because the inner widget's layout carries the
    // visible ones.
    auto *outer = new QVBoxLayout(form);
    outer->setContentsMargins(0, 0, 0, 0);
    parts.inner = named<QWidget>(form, "widget");
    outer->addWidget(parts.inner);

    auto *layout = new QVBoxLayout(parts.inner);
    layout->setContentsMargins(30, 20, 30, 15);
    layout->setSpacing(12);
    if (topRow) {
        // The inner layout takes over the row and its widgets become children of the inner widget.
        layout->addLayout(topRow);
    }
    // Qt's tab order follows creation, so Tab goes from account to password, the two boxes and the
    // login button; creating them in another order changes that.
    parts.userName = named<QLineEdit>(parts.inner, "lEditUserName");
    parts.userName->setMinimumHeight(38);
    parts.password = named<QLineEdit>(parts.inner, "lEditPassword");
    parts.password->setMinimumHeight(38);
    layout->addWidget(parts.userName);
    layout->addWidget(parts.password);

    auto *boxes = new QHBoxLayout;
    parts.rememb = named<QCheckBox>(parts.inner, "cbRememb");
    parts.autoLogin = named<QCheckBox>(parts.inner, "cbAutoLogin");
    boxes->addWidget(parts.rememb);
    boxes->addStretch(1);
    boxes->addWidget(parts.autoLogin);
    layout->addLayout(boxes);

    parts.tips = named<QLabel>(parts.inner, "labTips");
    layout->addWidget(parts.tips);
    parts.login = named<QPushButton>(parts.inner, "btnLogin");
    layout->addWidget(parts.login, 0, Qt::AlignHCenter);
    // The stretch takes spare height at the bottom and keeps the controls together at the top.
    layout->addStretch(1);
    return parts;
}

QAction *initLoginForm(const LoginFormParts &parts, const LoginFormTexts &texts, int accountLength,
                       int passwordLength)
{
    parts.inner->setProperty("form", QStringLiteral("context"));
    // The fixed height keeps the button in place when an error text appears or is cleared.
    parts.tips->setFixedHeight(30);
    parts.tips->setAlignment(Qt::AlignCenter);
    parts.tips->setProperty("class", QStringLiteral("danger"));
    parts.login->setMinimumSize(150, 35);
    parts.login->setFixedHeight(35);
    parts.login->setProperty("class", QStringLiteral("important"));
    parts.rememb->setText(texts.remember);
    parts.autoLogin->setText(texts.automatic);
    parts.login->setText(texts.login);
    secretfields::makeAsciiField(parts.userName, accountLength, QStringLiteral(":/primary/user.svg"));
    parts.password->setPlaceholderText(texts.password);
    return secretfields::makePasswordField(parts.password, passwordLength, QStringLiteral(":/primary/password.svg"));
}

QTimer *makeAutoLoginTimer(QWidget *form)
{
    // The timer is returned stopped and has no effect until connectLoginForm has tied it to the
    // login callback and someone starts it.
    auto *timer = new QTimer(form);
    timer->setObjectName(QStringLiteral("autoLoginTimer"));
    timer->setSingleShot(true);
    timer->setInterval(200);
    return timer;
}

void connectLoginForm(QWidget *form, const LoginFormParts &parts, QAction *echo, QTimer *autoTimer,
                      const std::function<void()> &login, const std::function<void()> &toggleEcho,
                      const std::function<void()> &edited)
{
    // Call this once per form: each call adds another set of connections, and one click would then
    // log in twice. With the form as context, the connections end when it is destroyed.
    QObject::connect(parts.login, &QPushButton::clicked, form, login);
    QObject::connect(autoTimer, &QTimer::timeout, form, login);
    QObject::connect(echo, &QAction::triggered, form, toggleEcho);
    // textChanged also fires when code sets the text, so filling the fields from a stored account
    // runs the edited callback too.
    QObject::connect(parts.userName, &QLineEdit::textChanged, form, edited);
    QObject::connect(parts.password, &QLineEdit::textChanged, form, edited);
    form->installEventFilter(new DefaultOnShow(parts.login, form));
}
