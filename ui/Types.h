#pragma once

// Modes, edit states and modal results shared by the windows and dialogs.

// The main window's mode: no input (a dialog or an operation runs), connected, or not connected.
enum TFormMode
{
    fmDisabled,
    fmConnected,
    fmDisconnected
};

// The state in which an editor dialog is opened; the dialog decides what each means for its fields.
enum TEditState
{
    esBrowse,
    esAppend,
    esClone,
    esModify
};

// What a modal dialog returns. Callers compare a question's answer with mrYes.
enum TModalResult
{
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrYes = 6,
    mrNo = 7
};
