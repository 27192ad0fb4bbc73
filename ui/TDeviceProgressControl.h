#pragma once

#include "ui/TProgressControl.h"

// The progress window's cancel on the program's device link: the data slot's and the connection
// manager's Cancel flags and the manager's Disconnect. The read/write steps, the settings row and
// the program-event table belong to the main data module; without one they are left alone.
class TDeviceProgressControl : public TProgressControl
{
public:
    void CancelJobs() override;
    void Disconnect() override;
    void ResetReadWriteOperationStatus() override {}
    void AppendKandrosEvent(const QString&) override {}
    void SetAdminPasswordLevel(int) override {}
    void SetEnableWrite(bool) override {}
};
