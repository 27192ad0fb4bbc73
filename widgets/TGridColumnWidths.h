#pragma once

class QAbstractItemView;

// The two width settings a grid's menu offers, for table and tree views alike: columns that fill
// the grid's width ("ColumnAutoWidth", kept as a property of the view) and columns sized to their
// content.
namespace GridColumnWidths
{
bool AutoWidth(const QAbstractItemView* view);
void SetAutoWidth(QAbstractItemView* view, bool value);
// Sizes every shown column to its caption and content; a grouped grid's first column also to its
// group rows' captions. Columns that fill the width keep doing so.
void ApplyBestFit(QAbstractItemView* view);
} // namespace GridColumnWidths
