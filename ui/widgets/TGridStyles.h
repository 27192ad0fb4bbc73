#pragma once

#include <QColor>
#include <QString>

// The cell styles of the main window's grids and the pure rules that choose them: an event
// channel's state character, a template channel's requirement value, and a status item's key and
// value. A rule gives a style (or none: the view's own) and, for events, a hint constant.
enum class TGridStyle
{
    None, // the view's own style
    DefaultValue,
    DifferentValue,
    WrongValue,
    RequiredChannel,
    ReservedChannel,
    NewEvent,
    SuccessEvent,
    ReplacedEvent,
    FailedEvent,
    ProcessEvent,
    CanceledEvent,
    BlockedEvent,
};

struct TGridStyleHint
{
    TGridStyle Style = TGridStyle::None;
    QString HintConstant; // empty: no hint
};

class TGridStyles
{
public:
    // The background colour of a style; invalid for None.
    static QColor Background(TGridStyle style);
    static QString Name(TGridStyle style);

    // An event channel cell (M1..M4, C1, C2, S1..S10, T1..T10, P1..P4, E1..E4) by its state character.
    static TGridStyleHint EventStyle(const QString& value);
    static bool IsEventColumn(const QString& fieldName);
    // A template channel's caption by its requirement value ("1" required, "0" reserved).
    static TGridStyle RequirementStyle(const QString& value);
    // A status item's shown value by the item's key and raw value.
    static TGridStyle StatusStyle(const QString& key, const QString& value);
    // The status items whose value has a copy button.
    static bool HasCopyButton(const QString& key);

    // The hint texts' built-in defaults.
    static void RegisterTexts();
};
