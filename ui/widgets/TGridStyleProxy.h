#pragma once

#include <QIdentityProxyModel>

class TMemDataModel;

// A grid's cells coloured and explained by the grid styles: between a table's grid model and its
// view, it gives Qt::BackgroundRole (the style's colour) and Qt::ToolTipRole (the hint text) by the
// grid's kind, and passes everything else through.
// - Events: every event channel column by its state character.
// - Templates: the caption of channel n (PRn_CAPTION) by its requirement field (PRn_REQUIRED).
// - Status: the shown value (ITEM.VALUE.TEXT) by the item's key (ITEM.KEY) and raw value
//   (ITEM.VALUE); on the items with a copy button, CopyTextRole gives the text to copy.
class TGridStyleProxy : public QIdentityProxyModel
{
    Q_OBJECT
public:
    enum class TKind
    {
        Events,
        Templates,
        Status,
    };
    enum Role
    {
        CopyTextRole = Qt::UserRole + 200,
    };

    TGridStyleProxy(TKind kind, TMemDataModel* source, QObject* parent = nullptr);

    TKind Kind() const { return m_Kind; }
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QString FieldNameOf(int column) const;
    QString TextOf(int row, const QString& fieldName) const;

    TKind m_Kind;
};
