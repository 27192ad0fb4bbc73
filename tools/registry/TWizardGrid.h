#pragma once

#include <QIdentityProxyModel>
#include <QStyledItemDelegate>

#include <functional>

class TMemDataModel;
class TMemData;

// The wizard's look of a grid over a table model: display texts through a lookup (protocol names,
// server names, log types), passwords as one "*" per character (the editor gets the real value),
// which cells may be edited, and the cell colours.
class TWizardGridModel : public QIdentityProxyModel
{
    Q_OBJECT
public:
    explicit TWizardGridModel(TMemDataModel* source, QObject* parent = nullptr);

    TMemDataModel* Source() const { return m_Source; }
    // The text shown for a field's value.
    void SetLookup(const QString& fieldName, std::function<QString(const QVariant&)> lookup);
    // Fields shown as stars.
    void SetMasked(const QString& fieldName) { m_Masked.append(fieldName); }
    // Whether a field of a row may be edited (row: the source table's shown row).
    std::function<bool(int row, const QString& fieldName)> CanEdit;
    // Background and text colours of a cell; invalid colours keep the default.
    std::function<QColor(int row, const QString& fieldName)> Background;
    std::function<QColor(int row, const QString& fieldName)> Foreground;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QString FieldName(int column) const;

private:
    TMemDataModel* m_Source;
    QHash<QString, std::function<QString(const QVariant&)>> m_Lookups;
    QStringList m_Masked;
};

// Editors of the wizard's grids: a line whose characters a pattern refuses, limited to the field's
// size.
class TWizardDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Characters a field's editor refuses.
    void SetRefused(const QString& fieldName, const QString& characters) { m_Refused.insert(fieldName, characters); }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    QHash<QString, QString> m_Refused;
};
