#pragma once

#include "MainWindowLookup.h"
#include "ProgramFormsTestSupport.h"
#include "UiTestSupport.h"
#include "connection/TConnectionManager.h"
#include "data/TdmMain.h"
#include "data/TdmStatus.h"
#include "platform/TLanguageManager.h"
#include "support/FastTimings.h"
#include "support/TestPaths.h"
#include "ui/frame/TMainLanguage.h"
#include "ui/frame/TfrmMain.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <memory>

// The program's forms and data modules (ProgramFormsTestSupport.h) over a connection manager
// without a module, whose thread never runs; the main data module is past its creation, so a test
// may set what the window reads before MakeWindow runs the window's own after-creation step. Boxes
// are answered by the test. Everything goes again in the program's order.
class TMainWindowParts
{
public:
    explicit TMainWindowParts(unsigned programMajor = 2)
    {
        TfrmBaseDlg::ClearModalScripts();
        m_Forms = std::make_unique<TProgramFormsFixture>(
            std::make_unique<TConnectionManager>([](TConnectionMode) { return std::shared_ptr<TConnector>(); },
                                                 FastManagerTiming(), [programMajor] { return programMajor; }));
        dmMain->DoAfterCreated();
    }
    ~TMainWindowParts()
    {
        TfrmBaseDlg::ClearModalScripts();
        m_Forms.reset();
    }
    TMainWindowParts(const TMainWindowParts&) = delete;
    TMainWindowParts& operator=(const TMainWindowParts&) = delete;

    void MakeWindow()
    {
        frmMain->DoAfterCreated();
        VisitEveryPage(*frmMain);
    }

    // The window in language (the built-in one, or 1033 of the shipped English file) as the user's
    // choice of it shows it: the window is localized again.
    void ShowIn(int language);

    TfrmMain& Window() { return *frmMain; }
    TdmMain& Main() { return *dmMain; }
    TConnectionManager& Manager() { return m_Forms->Manager(); }
    TdmStatusAndDebug& Status() { return *dmStatusAndDebug; }

private:
    std::unique_ptr<TProgramFormsFixture> m_Forms;
};

// Offers language (the built-in one, or 1033 of the shipped English file) among those the user may
// choose, as the language files found at start give them.
inline void OfferLanguage(int language)
{
    TLanguageManager& languages = TLanguageManager::Instance();
    QString error;
    if (language != languages.BuiltInLanguageId && !languages.LanguageIds().contains(language))
    {
        ASSERT_TRUE(languages.LoadLanguageFile(QString(TestPaths::ResourcesDir) + "/Localization/English.lng", &error))
            << error.toStdString();
    }
    TMemData& choices = dmMain->mdLanguages;
    if (!choices.Locate("LOCALE_ID", language))
    {
        choices.Append();
        choices.FieldByName("LOCALE_ID").SetAsInteger(language);
        choices.FieldByName("NAME").SetAsString(languages.LanguageName(language));
        choices.Post();
    }
}

inline void TMainWindowParts::ShowIn(int language)
{
    ASSERT_NO_FATAL_FAILURE(OfferLanguage(language));
    ASSERT_TRUE(dmMain->mdLanguages.Locate("LOCALE_ID", language));
    frmMain->Language().Localize();
    ASSERT_EQ(TLanguageManager::Instance().ActiveLanguage(), language);
}

// A program event of text at the time given.
inline void AddProgramEvent(const QString& text, const QDateTime& at)
{
    TMemData& events = dmMain->mdKandrosEvents;
    dmMain->AddKandrosEvent(text);
    events.Last();
    events.Edit();
    events.FieldByName("TIMESTAMP").SetValue(at);
    events.Post();
}
