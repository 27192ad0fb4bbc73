#pragma once

#include <QTimeEdit>

class QFocusEvent;
class QKeyEvent;

// A time of day shown and typed as "hh:mm:ss". Typing into a part (hour, minute, second) starts at
// its first digit wherever in the part the cursor was put; each digit typed takes the place of the
// one at the cursor and the cursor moves on, passing over the separators (a ":" typed where one is passed
// over already is that one), so a time is typed as it is read. The field selects its whole time
// when it takes the focus: a time typed then replaces it from its first digit. A first digit too
// large for a part's tens ("8" of the hour) is a one-digit value ("08"); a tens digit that makes
// the part too large clears the units ("2" over "18" gives "20"); a units digit that makes it too
// large is refused. The field always shows a time of day, and that time is the edit's value.
class TTimeOfDayEdit : public QTimeEdit
{
public:
    explicit TTimeOfDayEdit(QWidget* parent = nullptr);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void TypeDigit(QChar digit);
    void TypeSeparator();
    // Where the next character typed goes: the selection's start, else the cursor.
    int TypingPosition() const;

    // Where the last character typed left the cursor (typing goes on from there).
    int m_TypedTo = -1;
};
