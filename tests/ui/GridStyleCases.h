/*
 * Tables of expected grid styles, with a helper that reads the colour a grid cell shows.
 * CellColour asks the model for its background role, and the two case tables pair an input with
 * the style the program should give it. TEventStateCase maps an event's state character to a style
 * and a built-in hint. TStatusStyleCase maps a status key and raw value to a style.
 */
#pragma once

#include "ui/widgets/TGridStyles.h"

#include <QBrush>
#include <QColor>
#include <QModelIndex>
#include <QVariant>

// The colour a grid cell shows through its model's background role; invalid for the view's own.
inline QColor CellColour(const QModelIndex& index)
{
    // This asks the model through the index, so a colour the view paints on its own is not seen
    // here and gives the invalid result.
    const QVariant brush = index.data(Qt::BackgroundRole);
    return brush.isValid() ? brush.value<QBrush>().color() : QColor();
}

// An event channel's state character, the style of its cell and its hint (built-in text).
struct TEventStateCase
{
    // This is a C string rather than a char, so the table can also hold a case with no state
    // character at all.
    const char* state;
    TGridStyle style;
    // The hint is empty where a state shows no hint, as in the rows for "T", "-" and "x".
    const char* hint;
};

// Matching is case-sensitive: "R" is ReplacedEvent but "r" is None. A character outside the known
// set gets None, and "+" has no style but still has a hint.
inline constexpr TEventStateCase EventStateCases[] = {
    {"?", TGridStyle::NewEvent, "Új"},
    {"+", TGridStyle::None, "Ütemezve"},
    {"*", TGridStyle::SuccessEvent, "Sikeres"},
    {"R", TGridStyle::ReplacedEvent, "Helyettesített"},
    {"E", TGridStyle::FailedEvent, "Sikertelen"},
    {"T", TGridStyle::FailedEvent, ""},
    {"P", TGridStyle::ProcessEvent, "Feldolgozás alatt"},
    {"S", TGridStyle::CanceledEvent, "Leállítva"},
    {"D", TGridStyle::BlockedEvent, "Blokkolva"},
    {"-", TGridStyle::None, ""},
    {"x", TGridStyle::None, ""},
    {"", TGridStyle::None, ""},
    {"r", TGridStyle::None, ""},
};

// A status item's key and raw value, and the style of its shown value.
struct TStatusStyleCase
{
    const char* key;
    const char* value;
    // None means the shown value keeps the view's own look.
    TGridStyle style;
};

// The PWR rows mark a range's edges. 9000 and 24000 are DefaultValue, while 8999, 24001 and -5 are
// WrongValue. Non-numeric or empty text gets None. A key's numbered variants do not share one
// rule: IN1 with "1" is DefaultValue, but IN7 with "1" is None.
inline constexpr TStatusStyleCase StatusStyleCases[] = {
    {"PWR", "12000", TGridStyle::DefaultValue},
    {"PWR", "8000", TGridStyle::WrongValue},
    {"PWR", "x", TGridStyle::None},
    {"PWR", "", TGridStyle::None},
    {"PWR", "8999", TGridStyle::WrongValue},
    {"PWR", "9000", TGridStyle::DefaultValue},
    {"PWR", "24000", TGridStyle::DefaultValue},
    {"PWR", "24001", TGridStyle::WrongValue},
    {"PWR", "-5", TGridStyle::WrongValue},
    {"TAST", "1", TGridStyle::DefaultValue},
    {"TAST", "0", TGridStyle::WrongValue},
    {"TAST", "2", TGridStyle::DifferentValue},
    {"TAST", "3", TGridStyle::None},
    {"ARM", "1", TGridStyle::WrongValue},
    {"ARM", "0", TGridStyle::DefaultValue},
    {"ARM", "2", TGridStyle::None},
    {"GST", "OK", TGridStyle::DefaultValue},
    {"GST", "Wait for SIM", TGridStyle::WrongValue},
    {"GST", "Searching", TGridStyle::DifferentValue},
    {"GST", "", TGridStyle::None},
    {"RFP", "0", TGridStyle::WrongValue},
    {"RFP", "1", TGridStyle::WrongValue},
    {"RFP", "2", TGridStyle::DifferentValue},
    {"RFP", "3", TGridStyle::DefaultValue},
    {"RFP", "5", TGridStyle::DefaultValue},
    {"RFP", "6", TGridStyle::None},
    {"IN1", "1", TGridStyle::DefaultValue},
    {"IN4", "0", TGridStyle::DifferentValue},
    {"IN6", "0", TGridStyle::DifferentValue},
    {"IN7", "1", TGridStyle::None},
    {"REL1", "0", TGridStyle::DefaultValue},
    {"REL2", "1", TGridStyle::DifferentValue},
    {"REL3", "1", TGridStyle::None},
    {"S1S", "2", TGridStyle::DefaultValue},
    {"S4S", "1", TGridStyle::DifferentValue},
    {"S2S", "3", TGridStyle::WrongValue},
    {"S3S", "4", TGridStyle::WrongValue},
    {"S5S", "2", TGridStyle::None},
    {"TID", "1", TGridStyle::None},
};
