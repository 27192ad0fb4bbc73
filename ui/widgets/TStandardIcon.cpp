#include "ui/widgets/TStandardIcon.h"

#include <QApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>

namespace
{
// The icons read so far, of the style they were read from (another style reads them anew).
QIcon StyleIcon(QStyle::StandardPixmap pixmap)
{
    static QPointer<QStyle> s_Style;
    static QHash<int, QIcon> s_Icons;
    QStyle* style = QApplication::style();
    if (s_Style != style)
    {
        s_Style = style;
        s_Icons.clear();
    }
    const auto it = s_Icons.constFind(pixmap);
    if (it != s_Icons.constEnd())
        return it.value();
    const QIcon icon = style ? style->standardIcon(pixmap) : QIcon();
    s_Icons.insert(pixmap, icon);
    return icon;
}

class TStandardIconEngine final : public QIconEngine
{
public:
    explicit TStandardIconEngine(QStyle::StandardPixmap pixmap) : m_Pixmap(pixmap) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return Icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().availableSizes(mode, state);
    }
    bool isNull() override { return Icon().isNull(); }
    QString key() const override { return QStringLiteral("TStandardIconEngine"); }
    QIconEngine* clone() const override { return new TStandardIconEngine(m_Pixmap); }

private:
    const QIcon& Icon()
    {
        if (!m_Read)
        {
            m_Icon = StyleIcon(m_Pixmap);
            m_Read = true;
        }
        return m_Icon;
    }

    const QStyle::StandardPixmap m_Pixmap;
    QIcon m_Icon;
    bool m_Read = false;
};
} // namespace

QIcon StandardIcon(QStyle::StandardPixmap pixmap)
{
    return QIcon(new TStandardIconEngine(pixmap));
}
