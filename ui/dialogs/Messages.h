#pragma once

#include "connection/JobTypes.h"

#include <QString>

class QWidget;

// The one way the program's windows and dialogs show a message box: a question (Yes 6, No 7), an
// error, a warning or an information (OK) goes through the program's message dialog and waits in
// its queue while another box is open. parent: the window the box is shown over (none: the main
// window). The text is already in the active language.
//
// Before the message dialog exists (a dialog made on its own) the text is logged and the answer is
// Cancel (2).
namespace Messages
{
// How long a box may stay on the screen: until the user answers it or the connection changes (a
// change of the connection closes it as Cancel), or until the user answers it whatever the
// connection does (why an upload failed: the disconnect that ends the upload follows at once).
enum class TBoxLife
{
    UntilConnectionChanges,
    UntilAnswered
};

int Show(QWidget* parent, TMessageType type, const QString& text, TBoxLife life = TBoxLife::UntilConnectionChanges);
// Asks question; true when the answer is Yes.
bool Confirmed(QWidget* parent, const QString& question);
// A message box is on the screen.
bool BoxShown();
// How many boxes were shown so far (a caller tells by it whether what it ran showed one).
int ShownCount();
// Closes the box on the screen as Cancel (2), unless it stays until answered; the messages waiting
// behind it follow.
void CancelShownBox();
} // namespace Messages
