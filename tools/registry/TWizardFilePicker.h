#pragma once

#include <QString>

#include <functional>

class QLineEdit;
class QWidget;
class TSettingsStore;

// What a file dialog is asked for; a test answers it through TfrmMaintenanceWizard::FileDialogHook.
struct TFileDialogRequest
{
    bool save = false;
    QString folder;
    QString fileName; // preset name, may be empty
    QString filter;   // Qt form: "text (*.a *.b)"
    QString defaultSuffix;
};

// The wizard's file dialogs and its work folder: each dialog starts in the work folder (the
// settings store's, else the program's folder), and the folder of a chosen file becomes the work
// folder, saved in the settings. A hook, when set, answers the dialogs instead of a person.
class TWizardFilePicker
{
public:
    using THook = std::function<QString(const TFileDialogRequest&)>;

    // store gives the settings store while the window is open (null after).
    TWizardFilePicker(QWidget* window, const THook& hook, std::function<TSettingsStore*()> store);

    QString WorkFolder() const;
    void SetWorkFolderOf(const QString& fileName);
    // The chosen file, or an empty text for Cancel.
    QString PickFile(bool save, const char* filterConstant, const QString& filterPattern, const QString& preset,
                     const QString& suffix);
    // A file of the extension into edit, the extension added when the name lacks it; the save
    // dialogs offer a dated name (preset).
    void PickInto(QLineEdit* edit, bool save, const char* filterConstant, const QString& extension, bool preset);

    // The current time as the dialogs' and the default file names put it: "yyyyMMdd_hhmmss".
    static QString Stamp();

private:
    QWidget* m_Window;
    const THook& m_Hook;
    std::function<TSettingsStore*()> m_Store;
};
