/*
 * Routes every open and save choice either to a file dialog or to the next answer a test has
 * queued. Both paths go through Split, which turns a path into a folder and a file name. An empty
 * path means the choice was cancelled. The queue and the last request are process-wide statics
 * shared by all callers. ChooseInWorkFolder wraps Choose and keeps the confirmed folder in a
 * setting.
 */
#include "ui/widgets/TFileChooser.h"

#include "data/TdmMain.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <deque>

namespace
{

std::deque<TFileChooser::TAnswer>& Answers()
{
    static std::deque<TFileChooser::TAnswer> answers;
    return answers;
}

TFileChoice& Last()
{
    static TFileChoice last;
    return last;
}

// An empty path, whether a cancelled dialog or a queued empty answer, gives an unaccepted result.
TFileChosen Split(const QString& path)
{
    TFileChosen chosen;
    if (path.isEmpty())
        return chosen;
    const QFileInfo info(path);
    chosen.Accepted = true;
    chosen.Folder = QDir::toNativeSeparators(info.absolutePath());
    // The separator is added only when missing, so a root folder such as "/" is not doubled. For
    // "/tmp/a.cfg" on Unix, Folder is "/tmp/" and Name is "a.cfg".
    if (!chosen.Folder.endsWith(QDir::separator()))
        chosen.Folder += QDir::separator();
    chosen.Name = info.fileName();
    return chosen;
}

} // namespace

TFileChosen TFileChooser::Choose(QWidget* parent, const TFileChoice& choice)
{
    // The request is recorded before a queued answer is used, so tests can inspect it either way.
    Last() = choice;
    if (!Answers().empty())
    {
        const TAnswer answer = std::move(Answers().front());
        Answers().pop_front();
        return Split(answer(choice));
    }

    QFileDialog dialog(parent, choice.Caption, choice.Folder);
    dialog.setAcceptMode(choice.Open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(choice.Open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (!choice.Filters.isEmpty())
    {
        dialog.setNameFilters(choice.Filters);
        dialog.selectNameFilter(choice.Filters.first());
    }
    if (!choice.DefaultSuffix.isEmpty())
        dialog.setDefaultSuffix(choice.DefaultSuffix);
    if (!choice.Open && !choice.ProposedName.isEmpty())
        dialog.selectFile(choice.ProposedName);
    // A rejected dialog, or one that returns no file, gives the default unaccepted result.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return Split(dialog.selectedFiles().constFirst());
}

TFileChosen TFileChooser::ChooseInWorkFolder(QWidget* parent, TFileChoice choice, TdmMain* dm,
                                             const QString& folderSetting)
{
    if (dm)
    {
        const QString folder = dm->Setting(folderSetting).AsString();
        // An empty setting opens the dialog in the process's current folder.
        choice.Folder = folder.isEmpty() ? QDir::currentPath() : folder;
    }
    const TFileChosen chosen = Choose(parent, choice);
    // The folder is written back only on confirmation, so a cancelled choice keeps the old
    // setting.
    if (chosen.Accepted && dm)
        dm->SetSetting(folderSetting, chosen.Folder);
    return chosen;
}

void TFileChooser::QueueAnswer(const QString& path)
{
    QueueAnswer([path](const TFileChoice&) { return path; });
}

void TFileChooser::QueueAnswer(TAnswer answer)
{
    Answers().push_back(std::move(answer));
}

int TFileChooser::QueuedAnswers()
{
    return static_cast<int>(Answers().size());
}

void TFileChooser::ClearAnswers()
{
    Answers().clear();
}

TFileChoice TFileChooser::LastChoice()
{
    return Last();
}
