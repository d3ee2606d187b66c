/*
 * Checks how a ToggleSwitch picks its caption from its state and how its size hint follows the
 * captions. With showText on, the caption changes with the checked state, while the hint stays
 * fitted to the longer caption so that toggling does not move the surrounding layout.
 */
#include <QCheckBox>

#include <gtest/gtest.h>

#include "offscreen_application.h"
#include "toggleswitch.h"

namespace {

TEST(ToggleSwitchTest, CaptionFollowsStateAndSizeStaysTheSame)
{
    ToggleSwitch toggle;
    toggle.setShowText(true);
    toggle.setOnText(QStringLiteral("On"));
    toggle.setOffText(QStringLiteral("Disabled for now"));
    EXPECT_EQ(toggle.text(), QStringLiteral("Disabled for now"));
    const QSize offHint = toggle.sizeHint();

    toggle.setChecked(true);
    EXPECT_EQ(toggle.text(), QStringLiteral("On"));
    EXPECT_EQ(toggle.sizeHint(), offHint);

    // Measured on the longer caption, as a plain check box showing it would be.
    QCheckBox plain(QStringLiteral("Disabled for now"));
    EXPECT_EQ(offHint, plain.sizeHint());

    toggle.setChecked(false);
    EXPECT_EQ(toggle.text(), QStringLiteral("Disabled for now"));
    EXPECT_EQ(toggle.sizeHint(), offHint);
}

TEST(ToggleSwitchTest, HintFollowsANewLongerCaption)
{
    ToggleSwitch toggle;
    toggle.setShowText(true);
    toggle.setChecked(true);
    const QSize before = toggle.sizeHint();
    toggle.setOnText(QStringLiteral("Recording on every channel"));
    // The switch is checked, so a new on caption appears at once, without a toggle.
    EXPECT_EQ(toggle.text(), QStringLiteral("Recording on every channel"));
    EXPECT_GT(toggle.sizeHint().width(), before.width());
}

TEST(ToggleSwitchTest, ShowTextTakesEffectAtTheNextChange)
{
    ToggleSwitch toggle;
    EXPECT_TRUE(toggle.text().isEmpty());
    toggle.setShowText(true);
    // Turning showText on does not write a caption by itself; the first state change does.
    EXPECT_TRUE(toggle.text().isEmpty());
    toggle.toggle();
    EXPECT_EQ(toggle.text(), QStringLiteral("On"));
    toggle.toggle();
    EXPECT_EQ(toggle.text(), QStringLiteral("Off"));
}

TEST(ToggleSwitchTest, CaptionIsLeftAloneWithoutShowText)
{
    ToggleSwitch toggle;
    toggle.setText(QStringLiteral("Audio"));
    toggle.toggle();
    // The switch is now checked, yet without showText the new on caption must not replace the text
    // set by the caller.
    toggle.setOnText(QStringLiteral("Yes"));
    EXPECT_EQ(toggle.text(), QStringLiteral("Audio"));
}

}  // namespace
