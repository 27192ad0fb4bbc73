#pragma once

#include <QString>

#include <stdexcept>

// Raised by a field rule for text the field cannot take (a hexadecimal identifier that is no
// hexadecimal number); the edit is refused and the stored value stays.
class EConvertError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// An event table with recipient columns: S1..S10 (SMS to phone number n), T1..T10 (voice call to
// phone number n), E1..E4 (e-mail address n) and P1..P4 (push message to mobile device n); the
// followed-event table also has M1..M4 (monitoring channel n) and C1..C2 (voice channel n). The main
// data module relabels the columns when a recipient's name or address changes, and clears a
// recipient's column when the recipient is removed.
class TRecipientColumns
{
public:
    virtual ~TRecipientColumns() = default;
    // The caption of a column in grids.
    virtual void SetColumnLabel(const QString& column, const QString& label) = 0;
    // Clears the column in every row where it is set and marks such a row modified.
    virtual void ClearField(const QString& column) = 0;
};

enum class TRecipientTableKind
{
    Events,  // input events, service events, SMS commands: labelled and cleared
    Followed // the followed events of the status module: labelled only, with the M and C columns
};

// A time in milliseconds in the largest unit that divides it.
struct TTimeQuantity
{
    int Quantity = 0;
    int Measurement = 1; // ID of the unit lists: 1 ms, 2 s, 3 min, 4 h
    int Rate = 1;        // milliseconds per unit
};
