#pragma once

#include <QObject>

class TSettingsPage;
class TfrmMain;

// The main window's language: the texts it registers at start-up, the active language of the
// languages list applied to Qt's own texts, the data modules, the grids, the captions and the pages
// (Localize), the next language on Ctrl+0, and the title with the program's version. The window owns
// it; it is a child of the window, as is its shortcut.
class TMainLanguage : public QObject
{
public:
    explicit TMainLanguage(TfrmMain& window);

    void Localize();
    // The settings page shows the program's name and version.
    static void ShowProgramVersion(TSettingsPage& page);
    // Ctrl+0: the next language when MULTILANGUAGE is on; always swallowed.
    void FormShortCut();

private:
    TfrmMain& m_Window;
};
