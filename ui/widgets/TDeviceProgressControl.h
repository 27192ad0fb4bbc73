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
    bool WriteOrUploadRuns() const override { return WriteRuns() || UploadRuns(); }

    // A write of the read/write steps runs (the module's configuration is being written).
    static bool WriteRuns();
    // The data slot uploads into the module's flash (a firmware or a voice). A firmware whose notice
    // shows has ended its upload: the module applies it whether the program stays or not.
    static bool UploadRuns();
};
