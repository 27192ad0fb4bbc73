/*
 * By default, words the mode through ConnectionTexts and appends it as a program event.
 */
#include "connection/DataModuleLinks.h"

#include "connection/TModuleHandshake.h"

void TMainDataModuleLink::AppendConnectionModeEvent(TConnectionMode mode)
{
    AppendKandrosEvent(ConnectionTexts::ModeEvent(mode));
}
