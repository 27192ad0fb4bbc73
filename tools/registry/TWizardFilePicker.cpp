/*
 * Builds and runs the wizard's open and save file dialogs and keeps the work folder they start in.
 * PickFile fills a TFileDialogRequest from the work folder, a translated filter and the preset
 * name. It lets the hook answer the request when one is set, and otherwise shows a QFileDialog.
 * Any non-empty answer moves the work folder to that file's folder through the settings store.
 * PickInto wraps PickFile for one extension and writes the result into a line edit.
 */
#include "tools/registry/TWizardFilePicker.h"

#include "Common/TSettingsStore.h"
#include "platform/Folders.h"
#include "platform/TLanguageManager.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>

TWizardFilePicker::TWizardFilePicker(QWidget* window, const THook& hook, std::function<TSettingsStore*()> store)
    : m_Window(window), m_Hook(hook), m_Store(std::move(store))
{
}

QString TWizardFilePicker::Stamp()
{
    return QDateTime::currentDateTime().toString("yyyyMMdd_hhmmss");
}

QString TWizardFilePicker::WorkFolder() const
{
    const TSettingsStore* store = m_Store();
    const QString folder = store ? store->WorkDirectory() : QString();
    // A null store and an empty stored folder both fall back to the program's folder.
    return folder.isEmpty() ? Folders::ProgramDir() : folder;
}

void TWizardFilePicker::SetWorkFolderOf(const QString& fileName)
{
    if (TSettingsStore* store = m_Store(); store && !fileName.isEmpty())
        store->SetWorkDirectory(QFileInfo(fileName).absolutePath());
}

QString TWizardFilePicker::PickFile(bool save, const char* filterConstant, const QString& filterPattern,
                                    const QString& preset, const QString& suffix)
{
    TFileDialogRequest request;
    request.save = save;
    request.folder = WorkFolder();
    request.fileName = preset;
    request.filter = LangText(filterConstant) + " (" + filterPattern + ")";
    request.defaultSuffix = suffix;
    QString chosen;
    if (m_Hook)
        chosen = m_Hook(request);
    else
    {
        QFileDialog dialog(m_Window, QString(), request.folder, request.filter);
        dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        // The dialog does not ask before an existing file is replaced.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
        dialog.setDefaultSuffix(suffix);
        if (!preset.isEmpty())
            dialog.selectFile(preset);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chosen = dialog.selectedFiles().first();
    }
    if (!chosen.isEmpty())
        SetWorkFolderOf(chosen);
    return chosen;
}

void TWizardFilePicker::PickInto(QLineEdit* edit, bool save, const char* filterConstant, const QString& extension,
                                 bool preset)
{
    // For example, the extension ".mm3back" gives the filter pattern "*.mm3back" and the default
    // suffix "mm3back" without its dot. With preset set, it also gives the name
    // "yyyyMMdd_hhmmss_backup.mm3back".
    QString chosen = PickFile(save, filterConstant, "*" + extension, preset ? Stamp() + "_backup" + extension : "",
                              extension.mid(1));
    if (chosen.isEmpty())
        return;
    // The extension is appended only when it occurs nowhere in the chosen name, so a hook answer
    // without it still gets it.
    if (!chosen.contains(extension))
        chosen += extension;
    edit->setText(chosen);
}
