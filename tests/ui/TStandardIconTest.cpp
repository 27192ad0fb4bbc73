#include "ui/widgets/TStandardIcon.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleFactory>

#include <gtest/gtest.h>

namespace
{
// A style that counts the standard icons asked of it.
class TCountingStyle : public QProxyStyle
{
public:
    explicit TCountingStyle(const QString& base) : QProxyStyle(QStyleFactory::create(base)) {}

    QIcon standardIcon(StandardPixmap pixmap, const QStyleOption* option, const QWidget* widget) const override
    {
        ++Asked;
        return QProxyStyle::standardIcon(pixmap, option, widget);
    }
    QIcon BaseIcon(StandardPixmap pixmap) const { return QProxyStyle::standardIcon(pixmap, nullptr, nullptr); }

    mutable int Asked = 0;
};
} // namespace

// A standard icon is read from the style when it is first drawn, once for every copy of it, and it
// draws what the style's own icon draws; a style set later gives its own icons.
TEST(TStandardIcon, IsReadFromTheStyleWhenFirstDrawnOnce)
{
    const QString before = QApplication::style()->name();
    auto* counting = new TCountingStyle("Fusion");
    QApplication::setStyle(counting);

    const QIcon up = StandardIcon(QStyle::SP_ArrowUp);
    const QIcon again = StandardIcon(QStyle::SP_ArrowUp);
    EXPECT_EQ(counting->Asked, 0) << "made without reading";
    EXPECT_FALSE(up.isNull());
    const QImage drawn = up.pixmap(16, 16).toImage();
    EXPECT_EQ(counting->Asked, 1);
    EXPECT_EQ(drawn, counting->BaseIcon(QStyle::SP_ArrowUp).pixmap(16, 16).toImage());
    EXPECT_EQ(again.pixmap(32, 32).size(), QSize(32, 32));
    EXPECT_EQ(counting->Asked, 1) << "read once";

    auto* other = new TCountingStyle("Fusion");
    QApplication::setStyle(other); // the first style is deleted
    StandardIcon(QStyle::SP_ArrowUp).pixmap(16, 16);
    EXPECT_EQ(other->Asked, 1) << "the new style's own icon";

    QApplication::setStyle(before);
}
