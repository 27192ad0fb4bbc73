#pragma once

#include <QList>
#include <QString>

class TMemData;

// The column caption of a table's field as the user reads it in a grid: a language constant and its
// built-in (Hungarian) text. Fields without a caption are the ones no grid shows (row state, keys,
// stored forms), or those whose caption follows the module's data (recipient columns).
struct TFieldCaption
{
    QString Field;
    QString Constant;
    QString Text;
};

using TFieldCaptions = QList<TFieldCaption>;

namespace FieldCaptions
{
// Registers the built-in texts and gives each field its caption in the language now in force; a
// field the table lacks is passed over. Called again at every language change.
void Apply(TMemData& table, const TFieldCaptions& captions);
} // namespace FieldCaptions
