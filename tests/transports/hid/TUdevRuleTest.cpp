#include "support/TestPaths.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

// The shipped rule gives the seat's user access to the module and nobody else.
TEST(TUdevRuleTest, GrantsSeatAccessToTheModuleOnly)
{
    QFile file(QString(TestPaths::ResourcesDir) + "/udev/70-kandros-module.rules");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList rules;
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n'))
    {
        if (!line.trimmed().isEmpty() && !line.trimmed().startsWith('#'))
            rules.append(line);
    }
    ASSERT_EQ(rules.size(), 1);
    const QString rule = rules.front();
    EXPECT_TRUE(rule.contains(R"(SUBSYSTEM=="hidraw")"));
    EXPECT_TRUE(rule.contains(R"(ATTRS{idVendor}=="04d8")"));
    EXPECT_TRUE(rule.contains(R"(ATTRS{idProduct}=="0054")"));
    EXPECT_TRUE(rule.contains(R"(TAG+="uaccess")"));
    // No mode that opens the node to every user.
    const QRegularExpression mode(R"(MODE\s*:?=\s*"0?[0-7][0-7][2367]")");
    EXPECT_FALSE(mode.match(rule).hasMatch());
}
