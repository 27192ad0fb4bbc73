#pragma once

#include <QHash>
#include <QIdentityProxyModel>
#include <QString>

// The column headers of a dialog's grid by language constant: a column whose field is named here
// shows the constant's text in the active language; the others show what the model beneath shows.
// Rows and columns pass through unchanged.
class THeaderCaptions : public QIdentityProxyModel
{
public:
    explicit THeaderCaptions(QObject* parent = nullptr) : QIdentityProxyModel(parent) {}

    void SetCaption(const QString& fieldName, const QString& constant) { m_Constants.insert(fieldName, constant); }
    // The headers are shown again in the active language.
    void Refresh();

    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QHash<QString, QString> m_Constants; // field name -> constant
};
