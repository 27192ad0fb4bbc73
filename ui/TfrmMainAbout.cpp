// The main window's about page: the maker's link, the program's version, the user's application
// folder and the open-source licence link.
#include "Common/ProgramVersion.h"
#include "Common/TApplicationManager.h"
#include "Common/TLogger.h"
#include "platform/TLanguageManager.h"
#include "ui/TMainCaptions.h"
#include "ui/TfrmMain.h"

#include <QDesktopServices>
#include <QGroupBox>
#include <QLabel>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace
{
const char* const MakerName = "Vornworks";

// A label that shows its caption as one link (escaped) and calls handler when it is clicked, or as
// plain text without a link.
void ShowLink(QLabel* label, const QString& caption, bool link)
{
    // With link set the label gets rich text whose anchor points nowhere: the real address is read
    // from the current language's text only when the click handler runs.
    if (link)
    {
        label->setTextFormat(Qt::RichText);
        label->setText("<a href=\"#\">" + caption.toHtmlEscaped() + "</a>");
    }
    else
    {
        label->setTextFormat(Qt::PlainText);
        label->setText(caption);
    }
}

// Adds to lc a titled group holding one label and returns the label; lc must already have a
// layout. The group and the label get the object names passed in, which are the names
// LocalizeAbout later looks the labels up by.
QLabel* AddLink(QWidget* lc, const char* groupName, const char* linkName)
{
    auto* group = new QGroupBox(MainCaptions::Caption(groupName), lc);
    group->setObjectName(groupName);
    auto* layout = new QVBoxLayout(group);
    auto* label = new QLabel(group);
    label->setObjectName(linkName);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // Left off so that a click emits linkActivated for the caller's handler, instead of Qt trying
    // to open the placeholder anchor.
    label->setOpenExternalLinks(false);
    layout->addWidget(label);
    lc->layout()->addWidget(group);
    return label;
}

// Returns the address as a URL only if, after trimming, it parses in strict mode, its scheme is
// http or https in any letter case, and it has a host. Any other text gives an empty, invalid
// QUrl, including an empty text or a bare host name without a scheme.
QUrl WebAddress(const QString& address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return QUrl();
    return url;
}
} // namespace

void TfrmMain::CreateAboutPage(QWidget* lc)
{
    // These are the defaults for the two addresses, used until a language file gives its own.
    TLanguageManager::Instance().RegisterConstants({
        // The maker's web page; empty until a language file gives it.
        {"VornworksLink", ""},
        {"FFmpegLicenceLink", "https://ffmpeg.org/legal.html"},
    });
    QLabel* maker = AddLink(lc, "lgCompanyInformation", "jllVornworks");
    connect(maker, &QLabel::linkActivated, this, [this] { jllVornworksClick(); });

    auto* product = new QGroupBox(MainCaptions::Caption("lgProduct"), lc);
    product->setObjectName("lgProduct");
    auto* version = new QLabel(product);
    version->setObjectName("lblAboutProgramVersion");
    version->setTextFormat(Qt::PlainText);
    (new QVBoxLayout(product))->addWidget(version);
    lc->layout()->addWidget(product);

    QLabel* appData = AddLink(lc, "lgAppData", "jllAppData");
    // The folder is a text of the system: shown escaped inside the link.
    ShowLink(appData, g_ApplicationManager ? g_ApplicationManager->AppdataPath() : QString(), true);
    connect(appData, &QLabel::linkActivated, this, [this] { jllAppDataClick(); });

    QLabel* licence = AddLink(lc, "lgOpenSourceLicences", "jllFFmpegLicence");
    connect(licence, &QLabel::linkActivated, this, [this] { jllFFmpegLicenceClick(); });
    // Sets the texts that depend on the language, giving them their first values here.
    LocalizeAbout();
}

// Each label is looked up by its object name and skipped if it is missing. The version line falls
// back to a fixed title when the language has no ApplicationTitle.
void TfrmMain::LocalizeAbout()
{
    // The maker's name is a link only while the language gives a web address for it.
    if (auto* maker = Widget<QLabel>("jllVornworks"))
        ShowLink(maker, MakerName, WebAddress(LangText("VornworksLink")).isValid());
    if (auto* licence = Widget<QLabel>("jllFFmpegLicence"))
        ShowLink(licence, MainCaptions::Caption("jllFFmpegLicence"), true);
    if (auto* version = Widget<QLabel>("lblAboutProgramVersion"))
        version->setText(TLanguageManager::Instance().TextOr("ApplicationTitle", "Quarl4 Kandros") + " v" +
                         ProgramVersionText());
}

// Checks the address with WebAddress, logs under sender and opens the address with the system's
// handler. Returns false, after a warning, for a text that is not a web address or that could not
// be opened.
bool TfrmMain::OpenWebAddress(const QString& address, const QString& sender)
{
    const QUrl url = WebAddress(address);
    if (!url.isValid())
    {
        LogLine(ltWarning, sender, "Not a web address, not opened: \"" + address + "\"");
        return false;
    }
    LogLine(ltDebug, sender, "Open.. (" + url.toString() + ")");
    if (!QDesktopServices::openUrl(url))
    {
        LogLine(ltWarning, sender, "The browser could not be started (" + url.toString() + ")");
        return false;
    }
    return true;
}

// Opens the user's application folder in the file manager. A missing application manager or an
// empty path only logs a warning.
void TfrmMain::jllAppDataClick()
{
    const QString folder = g_ApplicationManager ? g_ApplicationManager->AppdataPath() : QString();
    if (folder.isEmpty())
    {
        LogLine(ltWarning, "jllAppDataClick (Main)", "No application folder to open.");
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        LogLine(ltWarning, "jllAppDataClick (Main)", "The file manager could not be started (" + folder + ")");
}

// Both link handlers read their address at click time, so a language change takes effect without
// rebuilding the labels.
void TfrmMain::jllFFmpegLicenceClick()
{
    (void)OpenWebAddress(LangText("FFmpegLicenceLink"), "jllFFmpegLicenceClick (Main)");
}

void TfrmMain::jllVornworksClick()
{
    (void)OpenWebAddress(LangText("VornworksLink"), "jllVornworksClick (Main)");
}
