#pragma once
#include <QString>

// Start-up and shutdown of Quarl4Kandros: creates the singletons in order, runs the message loop
// and tears them down in reverse order. Returns the process exit code.
int RunQuarl4Kandros(int argc, char** argv);

// Shows an error without any of the program's own forms (they may not exist yet). Under the
// offscreen platform the text only goes to standard error, as nobody could close a box there.
void ShowStartupError(const QString& text);
