#pragma once

#include <QWidget>

#include <memory>

class QAction;
class QLabel;
class QPushButton;
class QStackedWidget;
class TApplicationManager;
class TSettingsStore;

// The tool's only window: a logo, a stack of pages without tabs, and Back and Next. Creating it sets
// up the languages (built-in texts, the tool's ".lng" files, the language of the ".common" file) and
// reads the settings store, which lives as long as the window is open.
class TfrmMaintenanceWizard : public QWidget
{
    Q_OBJECT
public:
    static constexpr int ClientWidth = 884;
    static constexpr int ClientHeight = 563;

    explicit TfrmMaintenanceWizard(const TApplicationManager& applicationManager);
    ~TfrmMaintenanceWizard() override;

    QStackedWidget* Pages() const { return lgOperations; }
    // Null once the window has been closed.
    TSettingsStore* SettingsStore() const { return m_SettingsStore.get(); }
    // Re-reads the captions after a change of language.
    void LocalizeCaptions();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void actNextExecute();
    void actBackExecute();

    const TApplicationManager& m_ApplicationManager;
    std::unique_ptr<TSettingsStore> m_SettingsStore;
    QLabel* imgLogo = nullptr;
    QStackedWidget* lgOperations = nullptr;
    QAction* actBack = nullptr;
    QAction* actNext = nullptr;
    QPushButton* btnBack = nullptr;
    QPushButton* btnNext = nullptr;
};

extern TfrmMaintenanceWizard* frmMaintenanceWizard;
