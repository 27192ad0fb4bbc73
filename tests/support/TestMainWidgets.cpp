// The shared test main with a widget application object, for the tests of windows and dialogs. The
// choice is made here rather than by a definition on the command line, so the widgets test main is
// compiled with the same definitions as the tests that reuse its precompiled header.
#define KANDROS_TEST_WIDGETS
#include "support/TestMain.cpp"
