#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;
class TdmMain;

// What an open or save choice asks for.
struct TFileChoice
{
    bool Open = true;
    QString Caption;
    // Folder the dialog opens in; empty: the current folder.
    QString Folder;
    // Name filters in Qt's form, e.g. "Beállítások (*.cfgk4 *.cfgk6)"; the first is selected.
    QStringList Filters;
    // Added by the dialog to a typed name without a suffix (save dialogs); empty: none.
    QString DefaultSuffix;
    // Name proposed by a save dialog.
    QString ProposedName;
};

// What the user chose.
struct TFileChosen
{
    bool Accepted = false;
    // The chosen file's folder, with its trailing separator.
    QString Folder;
    // The chosen file's name without its folder.
    QString Name;

    QString FullPath() const { return Folder + Name; }
};

// Every open and save choice of the program goes through here, so that a test gives the answer
// instead of a person.
class TFileChooser
{
public:
    // An answer a test gives: the absolute file path chosen, or an empty text for Cancel.
    using TAnswer = std::function<QString(const TFileChoice& choice)>;

    // Shows the file dialog over parent (or takes the next queued answer).
    static TFileChosen Choose(QWidget* parent, const TFileChoice& choice);

    // The same, opening in the folder held by the settings field folderSetting of dm
    // ("WORK_DIRECTORY" or "DEBUG_WORK_DIRECTORY"); a confirmed choice writes its folder back.
    // Without dm the choice opens in choice.Folder and nothing is written.
    static TFileChosen ChooseInWorkFolder(QWidget* parent, TFileChoice choice, TdmMain* dm,
                                          const QString& folderSetting = QStringLiteral("WORK_DIRECTORY"));

    // Test hooks: the next choices answer in order, without a dialog. LastChoice is the last request.
    static void QueueAnswer(const QString& path);
    static void QueueAnswer(TAnswer answer);
    static int QueuedAnswers();
    static void ClearAnswers();
    static TFileChoice LastChoice();
};
