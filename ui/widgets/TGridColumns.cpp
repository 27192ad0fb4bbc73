#include "ui/widgets/TGridColumns.h"

#include "platform/TSourceTable.h"
#include "widgets/TGridColumnChooser.h"
#include "widgets/TGridColumnWidths.h"
#include "widgets/TGridLayoutState.h"

#include <QHeaderView>
#include <QTableView>
#include <QTreeView>

#include <algorithm>
#include <map>

namespace GridColumns
{
namespace
{
struct TGridColumnRule
{
    QStringList Internal;
    QStringList Leading;
    // A log's line: it takes the room its time and source leave.
    QString Line = QString();
};

QStringList Numbered(const QString& prefix, const QString& suffix = QString())
{
    QStringList fields;
    for (int n = 1; n <= 6; ++n)
        fields << prefix + QString::number(n) + suffix;
    return fields;
}

const std::map<QString, TGridColumnRule>& Rules()
{
    // The event tables keep their relay programs (RP1, RP2) beside the mode words shown for them.
    static const QStringList events = {"STATUS", "UID", "RP1", "RP2"};
    static const std::map<QString, TGridColumnRule> rules = {
        // The priorities as sent to the module and their two parts: the captions show them.
        {"gtvShemas",
         {QStringList{"STATUS"} + Numbered("PR") + Numbered("PR", "_CHANNEL") + Numbered("PR", "_REQUIRED"), {}}},
        // The sensitivities in milliseconds and the units' rates: the value in its unit is shown; INDEX
        // repeats the input's number.
        {"gtvInputs", {{"STATUS", "ISEN", "ISEN.RATE", "OSEN", "OSEN.RATE", "INDEX"}, {"ID", "NAME"}}},
        {"gtvInEvents", {events, {}}},
        // EVQ: the listed numbers as slot indices; the dialog shows them by their numbers.
        {"gtvServiceEvents", {events + QStringList{"EVQ"}, {}}},
        {"gtvUevCfg", {events, {}}},
        // The module's record index, the event's identifier and its source table; when, then what.
        {"gtvEvents", {{"RECORD_INDEX", "UID", "CTAB"}, {"TIMESTAMP", "NAME"}}},
        // The kind of a debug line the module sent unasked (always the same); the line itself last.
        {"gtvModuleEvents", {{"TYPE"}, {"ARRIVED", "IDENTIFIER", "EVENT"}, "EVENT"}},
        // The program's events and the module's debug log: when, then what.
        {"gtvKandrosEvents", {{}, {"TIMESTAMP", "EVENT"}, "EVENT"}},
        {"gtvDebugLog", {{}, {"TIMESTAMP", "TEXT"}, "TEXT"}},
        // The slot number as stored (INDEX shows it) and the row state; the recording as an image.
        {"gtvVoiceCaptions", {{"NAME", "STATUS"}, {"INDEX", "CAPTION", "ST"}}},
        // The grouped grids: the field they group by (its group rows show it) and the keys they look
        // their texts up by. The registry's user name is the module dialog's.
        {"gtvModuleStatus2", {{"GROUP.INDEX"}, {"ITEM.CAPTION"}}},
        {"btvModuleManager",
         {{"UID", "UID_SERVER", "USER_NAME", "UID_MODULE_TYPE"},
          {"NAME", "COMMENT", "ICCID", "PHONE_NUMER", "MAC_IDENTIFIER", "IDENTIFIER.DISPLAY"}}},
        {"gtvServers", {{"UID_SERVER_TYPE", "UID", "BUILT_IN"}, {"NAME", "ADDRESS", "PORT", "COMMENT"}}},
    };
    return rules;
}

const TGridColumnRule* Rule(const QString& view)
{
    const auto it = Rules().find(view);
    return it == Rules().end() ? nullptr : &it->second;
}

void SetHidden(QAbstractItemView* view, int column, bool hidden)
{
    if (auto* table = qobject_cast<QTableView*>(view))
        table->setColumnHidden(column, hidden);
    else if (auto* tree = qobject_cast<QTreeView*>(view))
        tree->setColumnHidden(column, hidden);
}
} // namespace

QStringList InternalFields(const QString& view)
{
    const TGridColumnRule* rule = Rule(view);
    return rule ? rule->Internal : QStringList();
}

QStringList LeadingFields(const QString& view)
{
    const TGridColumnRule* rule = Rule(view);
    return rule ? rule->Leading : QStringList();
}

QHeaderView* Header(const QAbstractItemView* view)
{
    return GridLayoutState::Header(view);
}

void HideInternal(QAbstractItemView* view)
{
    const QAbstractItemModel* model = view ? view->model() : nullptr;
    if (!model)
        return;
    for (const QString& field : InternalFields(view->objectName()))
    {
        // Not the user's to show either.
        TGridColumnChooser::SetOffered(view, field, false);
        if (const int column = ViewColumnOfField(model, field); column >= 0)
            SetHidden(view, column, true);
    }
}

void Apply(QAbstractItemView* view)
{
    QHeaderView* header = Header(view);
    if (!header || !view->model())
        return;
    HideInternal(view);
    const QStringList leading = LeadingFields(view->objectName());
    for (int place = 0; place < leading.size(); ++place)
        if (const int column = ViewColumnOfField(view->model(), leading[place]); column >= 0)
            header->moveSection(header->visualIndex(column), place);
    // The columns start at their content's width and share the grid's width in proportion to it;
    // a log's line takes what its other columns leave.
    const TGridColumnRule* rule = Rule(view->objectName());
    const int line = rule && !rule->Line.isEmpty() ? ViewColumnOfField(view->model(), rule->Line) : -1;
    GridColumnWidths::Prepare(view, line < 0);
    GridColumnWidths::SetStretchColumn(view, line);
    FitCaptions(view);
}

namespace
{
void Widen(QAbstractItemView* view, bool contents)
{
    QHeaderView* header = Header(view);
    if (!header)
        return;
    for (int column = 0; column < header->count(); ++column)
        if (!header->isSectionHidden(column) && header->sectionResizeMode(column) == QHeaderView::Interactive)
        {
            int width = std::max(header->sectionSize(column), header->sectionSizeHint(column));
            if (contents)
                width = std::max(width, view->sizeHintForColumn(column));
            header->resizeSection(column, width);
        }
}
} // namespace

void FitCaptions(QAbstractItemView* view)
{
    Widen(view, false);
}

void FitContents(QAbstractItemView* view)
{
    GridColumnWidths::FitContents(view);
}

bool SavedWidths(const QAbstractItemView* view)
{
    return GridColumnWidths::SavedWidths(view);
}

void SetSavedWidths(QAbstractItemView* view, bool saved)
{
    GridColumnWidths::SetSavedWidths(view, saved);
}
} // namespace GridColumns
