#pragma once

#include "ui/pages/TMainPage.h"

class QGroupBox;
class QLabel;

// The about page: the maker's link, the program's version, the user's application folder and the
// open-source licence link.
class TAboutPage : public TMainPage
{
public:
    TAboutPage(TPageContext& context, QWidget* parent = nullptr);
    // The page's texts in the language manager (the window registers them before the page is made).
    static void RegisterTexts();

    void LanguageChanged() override;
    // The links: the user's application folder in the file manager, the FFmpeg project's legal page
    // and the maker's web page (the language text VornworksLink) in the browser.
    static void jllAppDataClick();
    static void jllFFmpegLicenceClick();
    static void jllVornworksClick();
    // Opens an http or https address in the browser; anything else is logged under sender and
    // ignored. True when the address was handed on.
    static bool OpenWebAddress(const QString& address, const QString& sender);

    QLabel* jllVornworks = nullptr;
    QGroupBox* lgProduct = nullptr;
    QLabel* lblAboutProgramVersion = nullptr;
    QLabel* jllAppData = nullptr;
    QLabel* jllFFmpegLicence = nullptr;

private:
    QLabel* AddLink(const char* groupName, const char* linkName);
};
