/*
 * Builds the about page as captioned groups stacked in the page layout: the maker's name, the
 * program version, the application folder and the FFmpeg licence. Each link is a label whose
 * anchor points at "#", so clicking it opens nothing by itself. The label's linkActivated signal
 * calls a static handler, which reads the real target when it is clicked. LanguageChanged sets the
 * texts that depend on the language, and the constructor runs it once at its end.
 */
#include "ui/pages/TAboutPage.h"

#include "Common/ProgramVersion.h"
#include "Common/TApplicationManager.h"
#include "Common/TLogger.h"
#include "platform/TLanguageManager.h"
#include "ui/frame/TMainCaptions.h"

#include <QDesktopServices>
#include <QGroupBox>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

namespace
{
const char* const MakerName = "Vornworks";

// A label that shows its caption as one link (escaped) and calls handler when it is clicked, or as
// plain text without a link.
void ShowLink(QLabel* label, const QString& caption, bool link)
{
    if (link)
    {
        label->setTextFormat(Qt::RichText);
        // The caption is escaped so that any markup in it shows as text. The href is only a
        // placeholder, because the click handlers open the target.
        label->setText("<a href=\"#\">" + caption.toHtmlEscaped() + "</a>");
    }
    else
    {
        // Plain-text format stops a caption that holds markup from being drawn as rich text.
        label->setTextFormat(Qt::PlainText);
        label->setText(caption);
    }
}

QUrl WebAddress(const QString& address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return QUrl();
    return url;
}
} // namespace

void TAboutPage::RegisterTexts()
{
    TLanguageManager::Instance().RegisterConstants({
        // The maker's web page; empty until a language file gives it.
        {"VornworksLink", ""},
        {"FFmpegLicenceLink", "https://ffmpeg.org/legal.html"},
    });
}

TAboutPage::TAboutPage(TPageContext& context, QWidget* parent) : TMainPage(TPageId::About, context, parent)
{
    RegisterTexts();
    jllVornworks = AddLink("lgCompanyInformation", "jllVornworks");
    connect(jllVornworks, &QLabel::linkActivated, this, [] { jllVornworksClick(); });

    // The version group holds plain text rather than a link, so it is built here instead of
    // through AddLink.
    lgProduct = Captioned(new QGroupBox(MainCaptions::Caption("lgProduct"), LayoutControl()), "lgProduct");
    lgProduct->setObjectName("lgProduct");
    lblAboutProgramVersion = new QLabel(lgProduct);
    lblAboutProgramVersion->setObjectName("lblAboutProgramVersion");
    lblAboutProgramVersion->setTextFormat(Qt::PlainText);
    (new QVBoxLayout(lgProduct))->addWidget(lblAboutProgramVersion);
    Layout()->addWidget(lgProduct);

    jllAppData = AddLink("lgAppData", "jllAppData");
    // The folder is a text of the system: shown escaped inside the link.
    ShowLink(jllAppData, g_ApplicationManager ? g_ApplicationManager->AppdataPath() : QString(), true);
    connect(jllAppData, &QLabel::linkActivated, this, [] { jllAppDataClick(); });

    jllFFmpegLicence = AddLink("lgOpenSourceLicences", "jllFFmpegLicence");
    connect(jllFFmpegLicence, &QLabel::linkActivated, this, [] { jllFFmpegLicenceClick(); });
    // Fills in the language-dependent texts now, so the page does not wait for the first language
    // change.
    LanguageChanged();
}

QLabel* TAboutPage::AddLink(const char* groupName, const char* linkName)
{
    auto* group = Captioned(new QGroupBox(MainCaptions::Caption(groupName), LayoutControl()), groupName);
    group->setObjectName(groupName);
    auto* layout = new QVBoxLayout(group);
    auto* label = new QLabel(group);
    label->setObjectName(linkName);
    // Links can be followed from the keyboard as well as with the mouse.
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // External opening stays off because the href is only "#"; the click goes to linkActivated
    // instead.
    label->setOpenExternalLinks(false);
    layout->addWidget(label);
    Layout()->addWidget(group);
    return label;
}

void TAboutPage::LanguageChanged()
{
    // The maker's name is a link only while the language gives a web address for it.
    ShowLink(jllVornworks, MakerName, WebAddress(LangText("VornworksLink")).isValid());
    ShowLink(jllFFmpegLicence, MainCaptions::Caption("jllFFmpegLicence"), true);
    // If the language gives no ApplicationTitle, the fixed title is used, followed by " v" and the
    // version.
    lblAboutProgramVersion->setText(TLanguageManager::Instance().TextOr("ApplicationTitle", "Quarl4 Kandros") + " v" +
                                    ProgramVersionText());
}

bool TAboutPage::OpenWebAddress(const QString& address, const QString& sender)
{
    // The address is checked again when clicked, because the language text may have changed since
    // the link was drawn.
    const QUrl url = WebAddress(address);
    if (!url.isValid())
    {
        LogLine(ltWarning, sender, "Not a web address, not opened: \"" + address + "\"");
        return false;
    }
    LogLine(ltDebug, sender, "Open.. (" + url.toString() + ")");
    // When openUrl fails, the failure is logged and false is returned; both click handlers discard
    // the result.
    if (!QDesktopServices::openUrl(url))
    {
        LogLine(ltWarning, sender, "The browser could not be started (" + url.toString() + ")");
        return false;
    }
    return true;
}

void TAboutPage::jllAppDataClick()
{
    const QString folder = g_ApplicationManager ? g_ApplicationManager->AppdataPath() : QString();
    // An empty path, or no application manager, is logged and nothing is opened.
    if (folder.isEmpty())
    {
        LogLine(ltWarning, "jllAppDataClick (Main)", "No application folder to open.");
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        LogLine(ltWarning, "jllAppDataClick (Main)", "The file manager could not be started (" + folder + ")");
}

void TAboutPage::jllFFmpegLicenceClick()
{
    (void)OpenWebAddress(LangText("FFmpegLicenceLink"), "jllFFmpegLicenceClick (Main)");
}

void TAboutPage::jllVornworksClick()
{
    (void)OpenWebAddress(LangText("VornworksLink"), "jllVornworksClick (Main)");
}
