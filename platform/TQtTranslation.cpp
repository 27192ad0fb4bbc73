/*
 * Keeps one translation of Qt's own texts installed in the application and swaps it when the
 * program's language changes. A process-wide record holds the installed translator and its
 * language; Apply removes that translator before loading the next, and Remove is the one place it
 * is uninstalled and deleted. ApplyActiveLanguage asks the language manager which language is
 * active and either removes the translation or passes the language to Apply.
 */
#include "platform/TQtTranslation.h"

#include "platform/PlatformLog.h"
#include "platform/TLanguageManager.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

#include <memory>

namespace
{
const char* const Sender = "Apply (QtTranslation)";

// The translation installed now, a child of the application object (so it goes with it), and its
// language.
struct TInstalled
{
    // A guarded pointer, so it reads as null once the application object has deleted its child;
    // Apply then loads the file again.
    QPointer<QTranslator> translator;
    QLocale::Language language = QLocale::AnyLanguage;
};

TInstalled& Installed()
{
    static TInstalled installed;
    return installed;
}

void Remove()
{
    if (QTranslator* translator = Installed().translator.data())
    {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
    // Resets the language to AnyLanguage too, so no later Apply takes the early return on stale
    // state.
    Installed() = {};
}
} // namespace

bool TQtTranslation::ApplyActiveLanguage()
{
    const TLanguageManager& languages = TLanguageManager::Instance();
    const int id = languages.ActiveLanguage();
    const QLocale::Language language = languages.TextLanguage(id);
    if (language == QLocale::AnyLanguage)
    {
        Remove();
        PlatformLog::Write(PlatformLog::Level::Warning, Sender,
                           QString("Language %1 has no Qt translation; Qt's own texts are English").arg(id));
        return false;
    }
    return Apply(language);
}

bool TQtTranslation::Apply(QLocale::Language language)
{
    QCoreApplication* application = QCoreApplication::instance();
    const QLocale locale(language);
    // The same language again (the start-up and the window's first localisation) changes nothing.
    if (Installed().translator && Installed().language == language)
        return true;
    // The old translation goes first, even when no new one can be loaded, so a failed switch
    // leaves Qt's texts in English and never in the previous language.
    Remove();
    if (!application)
        return false;
    auto translator = std::make_unique<QTranslator>();
    // With prefix "_", Qt looks for files such as "qtbase_" plus the locale's name and its shorter
    // forms in Folder().
    if (!translator->load(locale, "qtbase", "_", Folder()))
    {
        if (language != QLocale::English)
            PlatformLog::Write(PlatformLog::Level::Warning, Sender,
                               "No Qt translation for " + QLocale::languageToString(language) + " (qtbase_" +
                                   locale.name().section('_', 0, 0) + ".qm) in " + Folder() +
                                   "; Qt's own texts are English");
        // The unique_ptr deletes the unused translator on each early return.
        return false;
    }
    // Qt's English file holds no texts: Qt's texts are English by themselves.
    if (translator->isEmpty())
        return false;
    // The application becomes the owner; release hands the pointer over to the record without
    // deleting it.
    translator->setParent(application);
    QCoreApplication::installTranslator(translator.get());
    Installed() = {translator.release(), language};
    return true;
}

QString TQtTranslation::InstalledFile()
{
    const QTranslator* translator = Installed().translator.data();
    return translator ? translator->filePath() : QString();
}

QString TQtTranslation::Folder()
{
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}
