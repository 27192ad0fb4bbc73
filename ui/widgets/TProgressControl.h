#pragma once

#include <QString>

// What the progress window's cancel button reaches: the device link's cancel flags and disconnect,
// and the main data module's read/write step machine, privilege level, write permission and
// program events. Main thread only.
class TProgressControl
{
public:
    virtual ~TProgressControl() = default;

    // Sets the Cancel flags of the data slot and the connection manager.
    virtual void CancelJobs() = 0;
    // The connection manager's Disconnect.
    virtual void Disconnect() = 0;
    // Stops the read/write step machine.
    virtual void ResetReadWriteOperationStatus() = 0;
    // Appends a program event (its time stamp is set by the table) and posts it.
    virtual void AppendKandrosEvent(const QString& event) = 0;
    // ADMIN_PASSWORD_LEVEL of the settings row.
    virtual void SetAdminPasswordLevel(int level) = 0;
    // ENABLE_WRITE of the settings row.
    virtual void SetEnableWrite(bool value) = 0;
    // A write of the configuration or an upload into the module's flash runs: stopped halfway, it
    // leaves the module partly written.
    virtual bool WriteOrUploadRuns() const = 0;
};
