#include "Common/ProgramVersion.h"

#include "Version.h"

// The text comes from the KANDROS_VERSION_TEXT macro in Version.h.
QString ProgramVersionText()
{
    return QStringLiteral(KANDROS_VERSION_TEXT);
}
