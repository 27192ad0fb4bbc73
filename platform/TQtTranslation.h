#pragma once

#include <QLocale>
#include <QString>

// Qt's own texts (the file dialogs, the standard buttons, the right-click menu of text fields) in the
// program's language. Qt ships its translation of these texts as "qtbase_<language>.qm" in its
// translations folder; the one for the language in force is installed in the application, in place of
// the one installed before, whenever the program's language changes. English needs none: Qt's texts
// are English. Nothing of Qt's is translated here. Main thread only, with the application object made.
class TQtTranslation
{
public:
    // Installs Qt's translation for the language manager's active language.
    static bool ApplyActiveLanguage();
    // Installs Qt's translation for language in place of the one before. Without a file for it (or
    // without an application object) none is installed, which is logged (except for English), and
    // Qt's texts are English. True when a translation is installed.
    static bool Apply(QLocale::Language language);
    // The file of the translation installed now; empty when none is.
    static QString InstalledFile();
    // Where the files are read from: Qt's translations folder.
    static QString Folder();
};
