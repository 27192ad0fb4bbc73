/*
 * Takes over digit and colon keys of a QTimeEdit fixed to HH:mm:ss, so typing overwrites the shown
 * text one digit at a time; every other key goes to the base edit. keyPressEvent routes to
 * TypeDigit or TypeSeparator. Both start from TypingPosition and store where they leave the cursor
 * in m_TypedTo, which TypeDigit compares with the cursor to tell continued typing from a freshly
 * placed cursor.
 */
#include "ui/widgets/TTimeOfDayEdit.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QString>
#include <QTime>

#include <algorithm>

namespace
{
const QString Format = QStringLiteral("HH:mm:ss");
// Parts start at 0, 3 and 6, each two digits followed by a separator.
constexpr int Length = 8;
constexpr QChar Separator = u':';
// The largest value of each part: hours, minutes, seconds.
constexpr int Largest[] = {23, 59, 59};

int PartValue(const QString& text, int first)
{
    return text.mid(first, 2).toInt();
}
} // namespace

TTimeOfDayEdit::TTimeOfDayEdit(QWidget* parent) : QTimeEdit(parent)
{
    setDisplayFormat(Format);
}

void TTimeOfDayEdit::focusInEvent(QFocusEvent* event)
{
    QTimeEdit::focusInEvent(event);
    // With everything selected, the next digit starts at position 0, the selection's start.
    selectAll();
}

void TTimeOfDayEdit::keyPressEvent(QKeyEvent* event)
{
    const QString text = event->text();
    // Shift and keypad modifiers are ignored, so keypad digits and shifted layouts still count as
    // plain.
    const bool plain = (event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == Qt::NoModifier;
    if (plain && text.size() == 1 && text.at(0) >= u'0' && text.at(0) <= u'9')
        TypeDigit(text.at(0));
    else if (plain && text == Separator)
        TypeSeparator();
    else
    {
        QTimeEdit::keyPressEvent(event);
        return;
    }
    event->accept();
}

int TTimeOfDayEdit::TypingPosition() const
{
    const QLineEdit* edit = lineEdit();
    return edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
}

void TTimeOfDayEdit::TypeDigit(QChar digit)
{
    QString typed = lineEdit()->text();
    int position = TypingPosition();
    if (typed.size() != Length)
        return;
    // Typing into a part starts at its first digit, wherever in the part the cursor was put.
    if (position != m_TypedTo)
        position = std::min(position, Length - 1) / 3 * 3;
    // A cursor on a separator moves to the next part's first digit: 2 gives 3.
    if (position < Length && typed.at(position) == Separator)
        ++position;
    if (position >= Length)
        return;
    const int part = position / 3;
    const int first = part * 3;
    typed[position] = digit;
    // '8' at position 0 over "12" gives 82 > 23; clearing the units gives 80, still too large, so
    // the part becomes "08" with the cursor after the 8. '2' over "18" gives 28, then 20, which is
    // kept. A too-large units digit, such as 25 for the hour, returns without change.
    if (PartValue(typed, first) > Largest[part])
    {
        if (position != first)
            return;
        typed[first + 1] = u'0';
        if (PartValue(typed, first) > Largest[part])
        {
            typed[first] = u'0';
            typed[first + 1] = digit;
            position = first + 1;
        }
    }
    const QTime time = QTime::fromString(typed, Format);
    // A text that still fails to parse leaves the time unchanged.
    if (!time.isValid())
        return;
    setTime(time);
    // The cursor passes over a following separator: after position 1 it goes to 3.
    int next = position + 1;
    if (next < Length && typed.at(next) == Separator)
        ++next;
    lineEdit()->setCursorPosition(next);
    m_TypedTo = next;
}

void TTimeOfDayEdit::TypeSeparator()
{
    const QString shown = lineEdit()->text();
    int position = TypingPosition();
    // Right after a separator (passed over with the part's last digit) the one typed is that one.
    if (position <= 0 || position > shown.size() || shown.at(position - 1) != Separator)
    {
        // Otherwise the cursor jumps past the next separator at or after it: 1 goes to 3, 4 goes
        // to 6, and with no separator left it goes to the end.
        const qsizetype next = shown.indexOf(Separator, position);
        position = next < 0 ? static_cast<int>(shown.size()) : static_cast<int>(next) + 1;
    }
    lineEdit()->setCursorPosition(position);
    // Recording the position lets the next digit go on from here instead of snapping to the part's
    // start.
    m_TypedTo = position;
}
