#ifndef ECHOTOGGLE_H
#define ECHOTOGGLE_H

// The show/hide action of a masked password field: each trigger flips the
// echo mode and the icon, and two bring both back.

#include <QAction>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace ostrel_test {

inline void expectEchoToggles(QLineEdit *password, QAction *eye)
{
    ASSERT_NE(eye, nullptr);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    eye->trigger();
    EXPECT_EQ(password->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(eye->property("iconFile").toString(), QStringLiteral(":/primary/show_password.svg"));
    eye->trigger();
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(eye->property("iconFile").toString(), QStringLiteral(":/primary/hide_password.svg"));
}

}  // namespace ostrel_test

#endif  // ECHOTOGGLE_H
