/*
 * Gives icons that read a style's standard pixmap only when first painted or measured, not when
 * they are created. The engine forwards each query to the icon it read. The icons read are cached
 * per style in a child object of that style, keyed by the pixmap enum. That way, engines for the
 * same pixmap share one style lookup.
 */
#include "ui/widgets/TStandardIcon.h"

#include <QApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>

namespace
{
// The icons read from a style so far, kept as the style's child: they go with the style (another style
// reads them anew), and none outlives the application, whose style goes when it ends.
class TStyleIcons final : public QObject
{
public:
    using QObject::QObject;
    // Keyed by the QStyle::StandardPixmap value.
    QHash<int, QIcon> Icons;
};

QIcon StyleIcon(QStyle::StandardPixmap pixmap)
{
    QStyle* style = QApplication::style();
    if (!style)
        return {};
    TStyleIcons* read = nullptr;
    // TStyleIcons has no Q_OBJECT, so it is found among the style's children by dynamic_cast.
    for (QObject* child : style->children())
        if ((read = dynamic_cast<TStyleIcons*>(child)))
            break;
    if (!read)
        read = new TStyleIcons(style);
    const auto it = read->Icons.constFind(pixmap);
    if (it != read->Icons.constEnd())
        return it.value();
    // The first request for a pixmap asks the style. Later requests, from any engine, take the
    // cached icon.
    const QIcon icon = style->standardIcon(pixmap);
    read->Icons.insert(pixmap, icon);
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
        // Passes the scale on, so high-DPI painting gets a pixmap at the device ratio.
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
    // A clone starts unread and does its own lookup when first used.
    QIconEngine* clone() const override { return new TStandardIconEngine(m_Pixmap); }

private:
    const QIcon& Icon()
    {
        // Each engine reads once and then keeps that icon.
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
