#ifndef STYLEDEFAULTS_H
#define STYLEDEFAULTS_H

// The toolkit's style values and centring form as the library is loaded, for
// the first test of each program that reads them.

#include <gtest/gtest.h>

#include "helper/quiconfig.h"
#include "helper/quihelper.h"

namespace helpertest {

inline void expectLoadTimeStyle()
{
    EXPECT_EQ(QUIConfig::IconSize, 16);
    EXPECT_EQ(QUIConfig::IconWidth, 18);
    EXPECT_EQ(QUIConfig::IconHeight, 18);
    EXPECT_EQ(QUIConfig::FontSize, 12);
    EXPECT_EQ(QUIConfig::FontName, QStringLiteral("Microsoft Yahei"));
    EXPECT_EQ(QUIConfig::HighColor, QStringLiteral("#00BB9E"));
    EXPECT_EQ(QUIHelper::centerBaseForm, nullptr);
}

}  // namespace helpertest

#endif  // STYLEDEFAULTS_H
