/*
 * Applies the active language to the main window. The constructor registers the built-in texts of
 * the validators, captions and voice captions, sets the title and binds Ctrl+0 to FormShortCut.
 * Localize locks the window and takes the language from the current row of dmMain's languages
 * list. It applies that language to Qt's texts, the dock widgets, the data modules, the grids and
 * the captions, then unlocks the window and refreshes the settings page's version label and the
 * title. FormShortCut moves that row on to the next language and calls Localize.
 */
#include "ui/frame/TMainLanguage.h"

#include "Common/ProgramVersion.h"
#include "Common/TLogger.h"
#include "data/TdmMain.h"
#include "data/TdmVoiceCaptions.h"
#include "platform/TLanguageManager.h"
#include "platform/TQtTranslation.h"
#include "ui/frame/TMainCaptions.h"
#include "ui/frame/TfrmMain.h"
#include "ui/pages/TSettingsPage.h"
#include "ui/widgets/TFieldValidators.h"

#include <QCoreApplication>
#include <QDockWidget>
#include <QEvent>
#include <QLabel>
#include <QShortcut>

namespace
{
// The token Localize passes to both LockWindow and UnlockWindow, so the pair matches.
constexpr std::uint8_t LocalizeLockToken = 1;

QString ApplicationTitle()
{
    // The active language's registered text, or the built-in name while none is registered.
    return TLanguageManager::Instance().TextOr("ApplicationTitle", "Quarl4 Kandros");
}
} // namespace

TMainLanguage::TMainLanguage(TfrmMain& window) : QObject(&window), m_Window(window)
{
    // Built-in texts looked up later by key, as MainLayout::Reset does with LangText.
    TLanguageManager::Instance().RegisterConstants({
        {"ResetLayoutQuestion", "Biztosan visszaállítja az alapértelmezett nézetet?"},
        {"NeedRestartKandros", "Kérem indítsa újra a programot!"},
    });
    FieldValidators::RegisterTexts();
    MainCaptions::RegisterTexts();
    TdmVoiceCaptions::RegisterTexts();
    window.setWindowTitle(ApplicationTitle());

    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_0), &window);
    // The shortcut fires while any window of the application is active, not only the main window.
    shortcut->setContext(Qt::ApplicationShortcut);
    connect(shortcut, &QShortcut::activated, this, &TMainLanguage::FormShortCut);
}

void TMainLanguage::Localize()
{
    LogLine(ltDebug, "Localize (Main)", "Lock..");
    m_Window.LockWindow(LocalizeLockToken);
    if (dmMain)
    {
        TMemData& languages = dmMain->mdLanguages;
        // An empty list keeps the active language; Qt's texts and the data modules are still
        // localized below.
        if (!languages.IsEmpty())
        {
            // The current row's locale; FormShortCut moves this row before it calls Localize.
            const int id = languages.FieldByName("LOCALE_ID").AsInteger();
            LogLine(ltDebug, "Localize (Main)", "Set LanguageID.. (" + QString::number(id) + ")");
            TLanguageManager::Instance().SetActiveLanguage(id);
        }
        // Qt's own texts (file dialogs, the menus of text fields) follow the language.
        TQtTranslation::ApplyActiveLanguage();
        // A dock widget names its title-bar buttons for screen readers from Qt's texts when its style
        // changes, not when the language does: a style change has Qt name them again.
        for (QDockWidget* dock : m_Window.findChildren<QDockWidget*>())
        {
            QEvent styleChange(QEvent::StyleChange);
            QCoreApplication::sendEvent(dock, &styleChange);
        }
        LogLine(ltDebug, "Localize (Main)", "Localize datamodules..");
        dmMain->Localize();
    }
    LogLine(ltDebug, "Localize (Main)", "Localize grids..");
    m_Window.LocalizeGrids();
    m_Window.LanguageChanged();
    LogLine(ltDebug, "Localize (Main)", "Unlock..");
    // Nothing returns early between the lock and this point, so every call unlocks.
    m_Window.UnlockWindow(LocalizeLockToken);
    // Made gives the page only once it is built; a page not built yet has no label to update.
    if (TSettingsPage* settings = m_Window.MainPages().Made<TSettingsPage>(TPageId::Settings))
        ShowProgramVersion(*settings);
    // The title keeps only the first part of the version: "3.12.5" gives " v3", while the settings
    // page shows the full text.
    m_Window.setWindowTitle(ApplicationTitle() + " v" + ProgramVersionText().section('.', 0, 0));
    LogLine(ltDebug, "Localize (Main)", "Success.");
}

void TMainLanguage::ShowProgramVersion(TSettingsPage& page)
{
    page.lblProgramVersion->setText(ApplicationTitle() + " v" + ProgramVersionText());
}

void TMainLanguage::FormShortCut()
{
    // Ignored during the window's start-up phase, without the data module, or when MULTILANGUAGE
    // is off.
    if (m_Window.InitPhase() || !dmMain || !dmMain->Setting("MULTILANGUAGE").AsBoolean())
        return;
    TMemData& languages = dmMain->mdLanguages;
    if (languages.IsEmpty())
        return;
    languages.Next();
    // When Next steps past the last language, First wraps round to the first, so a one-row list
    // keeps its language.
    if (languages.Eof())
        languages.First();
    Localize();
}
