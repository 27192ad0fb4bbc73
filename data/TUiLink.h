#pragma once

#include <QString>

// The calls the data modules make upward to the user interface. The user interface implements
// them and installs its implementation at start-up (SetUiLink); until then, and in programs
// without windows, a stand-in logs each message and answers as a closed box would.
class TUiLink
{
public:
    virtual ~TUiLink() = default;

    // Message boxes over the main window. The result is the box's modal result: 6 (yes) or 7 (no)
    // for a question, 2 for the other kinds; while a box is already open a question gets 7.
    virtual int ShowQuestion(const QString& question) = 0;
    virtual int ShowError(const QString& error) = 0;
    virtual int ShowWarning(const QString& warning) = 0;
    virtual int ShowInformation(const QString& information) = 0;

    // The main window recomputes which actions it shows (the write permission or the privileges
    // changed), and adapts its active page to the module's properties. Nothing without a window.
    virtual void SetActionsVisibilities() {}
    virtual void SetCustomProperties() {}
    // The main window ends the connection at once (the module restarts). Nothing without a window.
    virtual void ForceDisconnect() {}
    // A firmware upload has ended: the main window ends the connection at once, without waiting
    // for a box the upload left (it stays until the user answers it). moduleRestarts: the module
    // took the image and restarts into it; its notice shows for the restart wait once the link is
    // closed. Nothing without a window.
    virtual void DisconnectAfterUpload(bool /*moduleRestarts*/) {}
    // The main window recomputes the captions of its arm and output actions (the module's arm or
    // relay state changed). Nothing without a window.
    virtual void SetArmAndOutputCaptions() {}
    // The main window redraws the QR code of the module's identifier (the identifier changed).
    // Nothing without a window.
    virtual void RedrawIdentifierQrCode() {}
};

// Modal results the message boxes give.
inline constexpr int MessageResultCancel = 2;
inline constexpr int MessageResultYes = 6;
inline constexpr int MessageResultNo = 7;

// The installed link, or the stand-in; never null.
TUiLink& UiLink();
// Installs the user interface's link (nullptr: back to the stand-in). Main thread, at start-up.
void SetUiLink(TUiLink* link);
