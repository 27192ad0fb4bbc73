#pragma once

#include <QString>
#include <QStringList>

class QAbstractItemView;
class QHeaderView;

// Which columns of the main window's grids an installer sees. The model keeps every column of its
// table; the grid hides the internal ones (the row state, keys a user never types, the stored form
// of a value whose shown form stands beside it), and puts the named leading ones first. Columns are
// found by their field name, so neither the table's field order nor a saved layout moves the rule.
namespace GridColumns
{
// The internal fields of a grid (by its object name); empty for a grid that shows all.
QStringList InternalFields(const QString& view);
// The fields shown first, in this order.
QStringList LeadingFields(const QString& view);

// The header of a table or tree view (null for other views).
QHeaderView* Header(const QAbstractItemView* view);
// Hides the internal columns of the view's model (the others keep their own state).
void HideInternal(QAbstractItemView* view);
// HideInternal, the leading columns first, the columns following their content and filling the grid's
// width in proportion to it (a log's line taking what the others leave), and FitCaptions.
void Apply(QAbstractItemView* view);
// Widens each shown column that is narrower than its caption (a caption of another language); a
// wider column stays as it is.
void FitCaptions(QAbstractItemView* view);
// The same for the caption and the widest value shown (rows read anew), unless the widths came from
// the user's saved layout (the grid does it by itself as rows come).
void FitContents(QAbstractItemView* view);
// The view's widths came from the user's saved layout (FitContents leaves them).
void SetSavedWidths(QAbstractItemView* view, bool saved);
bool SavedWidths(const QAbstractItemView* view);
} // namespace GridColumns
