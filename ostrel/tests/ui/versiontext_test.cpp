// The checked version reader, read as the pattern "V%d.%d.%d.%d" reads the
// upper-cased text, and the decision on a notice against V1.2.3.4.
#include <gtest/gtest.h>

#include <climits>

#include "ui/frmvideosystem/versionnotice.h"
#include "ui/frmvideosystem/versiontext.h"

namespace {

TEST(VersionText, ReadsLikeThePattern)
{
    struct Row {
        const char *text;
        bool readable;
        VersionNumbers numbers;
    };
    // Reading stops at the first character that does not fit, and the places not reached are 0:
    // "V1 .2" gives 1, then finds a space where the dot belongs. Blanks are skipped before a
    // number but not before the V. Text that ends before the first number, or a number outside
    // int, makes the whole text unreadable, while a wrong character in that position still counts
    // as readable with zeros.
    const Row rows[] = {
        {"V1.2.3.4", true, {1, 2, 3, 4}},
        {"v1.2.3.10", true, {1, 2, 3, 10}},
        {"V1.3", true, {1, 3, 0, 0}},
        {"V1.", true, {1, 0, 0, 0}},
        {"V1.2.3.4.5", true, {1, 2, 3, 4}},
        {"V 1. 2", true, {1, 2, 0, 0}},
        {"V1 .2", true, {1, 0, 0, 0}},
        {"V-1.+2", true, {-1, 2, 0, 0}},
        {"V-", true, {0, 0, 0, 0}},
        {"Vx.1", true, {0, 0, 0, 0}},
        {"1.2.3.4", true, {0, 0, 0, 0}},
        {" V1.2", true, {0, 0, 0, 0}},
        {"V2147483647.0", true, {2147483647, 0, 0, 0}},
        {"V-2147483648", true, {INT_MIN, 0, 0, 0}},
        {"V1.2.3.4abc", true, {1, 2, 3, 4}},
        {"", false, {0, 0, 0, 0}},
        {"V", false, {0, 0, 0, 0}},
        {"V  ", false, {0, 0, 0, 0}},
        {"V2147483648", false, {0, 0, 0, 0}},
        {"V99999999999.1.1.1", false, {0, 0, 0, 0}},
        {"V1.2.99999999999999999999", false, {0, 0, 0, 0}},
    };
    for (const Row &row : rows) {
        // Filled with sevens to show that places the text does not give are really written: "V1.3"
        // must end as 1, 3, 0, 0 and not as 1, 3, 7, 7.
        VersionNumbers numbers{7, 7, 7, 7};
        EXPECT_EQ(readVersionText(QString::fromLatin1(row.text), numbers), row.readable) << row.text;
        // For unreadable text only the return value counts; the zeros in those rows are not
        // compared.
        if (row.readable) {
            EXPECT_EQ(numbers, row.numbers) << row.text;
        }
    }
}

TEST(VersionText, FirstUnequalPlaceDecides)
{
    EXPECT_GT(compareVersions({1, 2, 3, 10}, {1, 2, 3, 4}), 0);
    EXPECT_LT(compareVersions({1, 2, 2, 99}, {1, 2, 3, 4}), 0);
    EXPECT_EQ(compareVersions({1, 2, 3, 4}, {1, 2, 3, 4}), 0);
    EXPECT_GT(compareVersions({1, 3, 0, 0}, {1, 2, 9, 9}), 0);
    EXPECT_LT(compareVersions({0, 9, 9, 9}, {1, 0, 0, 0}), 0);
}

TEST(VersionNotice, DecisionAgainstTheOwnVersion)
{
    using D = VersionNotice::Decision;
    const QString own = QStringLiteral("V1.2.3.4");
    struct Row {
        const char *version;
        D active;
        D timed;
    };
    const Row rows[] = {
        {"V1.2.3.10", D::Offer, D::Offer},
        {"v1.2.3.10", D::Offer, D::Offer},
        {"V1.2.3.4", D::LatestTip, D::Nothing},
        {"V1.2.2.99", D::LatestTip, D::Nothing},
        {"", D::FailedTip, D::Nothing},
        {"V99999999999.1.1.1", D::Nothing, D::Nothing},
        {"V", D::Nothing, D::Nothing},
        {"Vx.1", D::LatestTip, D::Nothing},
        {"1.2.3.4", D::LatestTip, D::Nothing},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(VersionNotice::decide(QString::fromLatin1(row.version), own, true), row.active) << row.version;
        EXPECT_EQ(VersionNotice::decide(QString::fromLatin1(row.version), own, false), row.timed) << row.version;
    }
    // The second place decides, 3 against 2, although the places left out of "V1.3" count as 0
    // against 9.
    EXPECT_EQ(VersionNotice::decide(QStringLiteral("V1.3"), QStringLiteral("V1.2.9.9"), false), D::Offer);
    // An own version that cannot be read shows nothing either.
    EXPECT_EQ(VersionNotice::decide(QStringLiteral("V2"), QStringLiteral("V"), true), D::Nothing);
}

}  // namespace
