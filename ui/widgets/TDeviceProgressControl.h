#pragma once

#include "ui/widgets/TProgressControl.h"

// The progress window's cancel on the program's device link and main data module: the data slot's
// and the connection manager's Cancel flags and the manager's Disconnect; the read/write steps, the
// settings row and the program-event table of dmMain. What does not exist (yet) is left alone.
class TDeviceProgressControl : public TProgressControl
{
public:
    void CancelJobs() override;
    void Disconnect() override;
    void ResetReadWriteOperationStatus() override;
    void AppendKandrosEvent(const QString& event) override;
    void SetAdminPasswordLevel(int level) override;
    void SetEnableWrite(bool value) override;
};
