/*
 * Tests the About page of the main window: the folder, licence and maker links must open their
 * addresses, and a language file may only set the maker link to a web address. The fixture builds
 * the application manager, data module and window in that order and publishes each through a
 * global. It routes the listed URL schemes to a recorder, so nothing is really launched and each
 * test can check exactly what would have opened. TearDown undoes this in reverse order.
 */
#include "Common/TApplicationManager.h"
#include "MainWindowLookup.h"
#include "data/TdmMain.h"
#include "platform/TLanguageManager.h"
#include "support/TLogCapture.h"
#include "ui/frame/TfrmMain.h"
#include "ui/pages/TAboutPage.h"

#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Takes what QDesktopServices would hand to the browser or the file manager.
class TUrlRecorder : public QObject
{
    Q_OBJECT
public:
    // Filled in the order the handler is called, so the tests can check opens by index.
    QList<QUrl> opened;

public slots:
    // Registered by name through setUrlHandler, so this slot's name must stay "Open".
    void Open(const QUrl& url) { opened.append(url); }
};

class TfrmMainAboutTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Registered before the window exists, so any open that happens during construction is
        // also caught rather than launched.
        for (const char* scheme : Schemes)
            QDesktopServices::setUrlHandler(scheme, &m_Urls, "Open");
        m_Manager = std::make_unique<TApplicationManager>("VORN", "Quarl4 v2");
        g_ApplicationManager = m_Manager.get();
        m_Dm = std::make_unique<TdmMain>();
        dmMain = m_Dm.get();
        m_Dm->DoAfterCreated();
        m_Window = std::make_unique<TfrmMain>();
        frmMain = m_Window.get();
        m_Window->DoAfterCreated();
        // The page is made when first shown.
        m_Window->ShowPage(TPageId::About);
    }
    void TearDown() override
    {
        // Resets to the first listed language while the window still exists, so the next test does
        // not start in a test language.
        TLanguageManager::Instance().SetActiveLanguage(TLanguageManager::Instance().LanguageIds().first());
        m_Window.reset();
        frmMain = nullptr;
        dmMain = nullptr;
        m_Dm.reset();
        g_ApplicationManager = nullptr;
        m_Manager.reset();
        for (const char* scheme : Schemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }

    // Activates a language whose only text is the maker's link.
    void UseLanguageWithMakerLink(const QString& link)
    {
        const QString fileName = m_Dir.filePath("Test.lng");
        QFile file(fileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Every call gets a new id (the first is 9901), so reusing the same file name still loads
        // a fresh language.
        file.write("[Language]\nId=" + QByteArray::number(++s_LanguageId) +
                   "\nName=Test\n[Constants]\nVornworksLink=" + link.toUtf8() + "\n");
        file.close();
        QString error;
        ASSERT_TRUE(TLanguageManager::Instance().LoadLanguageFile(fileName, &error)) << error.toStdString();
        ASSERT_TRUE(TLanguageManager::Instance().SetActiveLanguage(s_LanguageId));
        // The window only re-reads its captions and links when told the language has changed.
        m_Window->LanguageChanged();
    }

    QLabel* Label(const char* name) const { return m_Window->findChild<QLabel*>(name); }

    // Covers the schemes of the refused links as well as http and https, so a refused link that is
    // wrongly opened shows up in the recorder instead of escaping the test.
    static constexpr const char* Schemes[] = {"http", "https", "file", "ftp", "javascript"};
    static inline int s_LanguageId = 9900;

    TLogCapture m_Log;
    TUrlRecorder m_Urls;
    QTemporaryDir m_Dir;
    std::unique_ptr<TApplicationManager> m_Manager;
    std::unique_ptr<TdmMain> m_Dm;
    std::unique_ptr<TfrmMain> m_Window;
};

TEST_F(TfrmMainAboutTest, TheFolderAndLicenceLinksOpenTheirAddresses)
{
    QLabel* appData = Label("jllAppData");
    ASSERT_NE(appData, nullptr);
    EXPECT_TRUE(appData->text().contains(m_Manager->AppdataPath().toHtmlEscaped()));
    // A click on the label's link runs the handler.
    emit appData->linkActivated("#");
    ASSERT_EQ(m_Urls.opened.size(), 1);
    EXPECT_EQ(m_Urls.opened.at(0), QUrl::fromLocalFile(m_Manager->AppdataPath()));
    EXPECT_TRUE(m_Urls.opened.at(0).isLocalFile());

    emit Label("jllFFmpegLicence")->linkActivated("#");
    ASSERT_EQ(m_Urls.opened.size(), 2);
    EXPECT_EQ(m_Urls.opened.at(1), QUrl("https://ffmpeg.org/legal.html"));
}

TEST_F(TfrmMainAboutTest, TheMakersNameIsPlainTextUntilALanguageGivesAWebAddress)
{
    QLabel* maker = Label("jllVornworks");
    ASSERT_NE(maker, nullptr);
    EXPECT_EQ(maker->textFormat(), Qt::PlainText);
    EXPECT_EQ(maker->text(), "Vornworks");
    TAboutPage::jllVornworksClick();
    // Clicking while the link is empty must not open anything.
    EXPECT_TRUE(m_Urls.opened.isEmpty()) << "the built-in link is empty";

    UseLanguageWithMakerLink("https://www.vornworks.example/");
    EXPECT_EQ(maker->textFormat(), Qt::RichText);
    emit maker->linkActivated("#");
    ASSERT_EQ(m_Urls.opened.size(), 1);
    EXPECT_EQ(m_Urls.opened.at(0), QUrl("https://www.vornworks.example/"));
}

TEST_F(TfrmMainAboutTest, OnlyWebAddressesFromALanguageFileAreOpened)
{
    // Local paths, shell text, schemes other than http and https, and addresses with no host must
    // all stay plain text.
    const char* refused[] = {
        "file:///etc/passwd",  "/usr/bin/xterm", "xterm -e sh",    "ftp://files.vornworks.example/",
        "javascript:alert(1)", "https://",       "http:/relative",
    };
    for (const char* link : refused)
    {
        SCOPED_TRACE(link);
        UseLanguageWithMakerLink(link);
        EXPECT_EQ(Label("jllVornworks")->textFormat(), Qt::PlainText);
        TAboutPage::jllVornworksClick();
        EXPECT_TRUE(m_Urls.opened.isEmpty());
        // The log accumulates over the loop, so counting by the link checks that each refusal is
        // logged exactly once.
        EXPECT_EQ(m_Log.Count("jllVornworksClick (Main)", link), 1) << m_Log.Text().toStdString();
    }
    // An upper-case scheme is accepted; the test expects it to reach the handler equal to the
    // lower-case http address.
    UseLanguageWithMakerLink("HTTP://vornworks.example/kapcsolat");
    TAboutPage::jllVornworksClick();
    ASSERT_EQ(m_Urls.opened.size(), 1);
    EXPECT_EQ(m_Urls.opened.at(0), QUrl("http://vornworks.example/kapcsolat"));
}
} // namespace

#include "TfrmMainAboutTest.moc"
