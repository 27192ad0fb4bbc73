#pragma once

#include "data/TdmBase.h"
#include "platform/TImportLog.h"

// The main program's import log (the lines of a key-file import): texts of 100 characters kept
// whole, each line logged under "AddToImportLog (dmImportLog)", and the data module's two slots.
class TdmImportLog : public TdmBase, public TImportLog
{
public:
    TdmImportLog();

    // Init: InitImportLog. Localize: the four type captions again.
    void Init() override { InitImportLog(); }
    void Localize() override { LocalizeImportLogTypes(); }

    static void RegisterTexts();
};

extern TdmImportLog* dmImportLog;
