#pragma once

#include "data/TdmMain.h"
#include "ui/dialogs/TfrmBaseDlg.h"

#include <QString>

class QLabel;
class QTableView;
class TGridFilterProxy;
class TGridFilterRow;
class THeaderCaptions;
class TMemDataModel;

// The Contact ID code picker ("Eseménykód-kereső"): the main data module's code list, narrowed to
// new-event or recovery codes, in a grid with a filter row. A text typed into a filter cell keeps
// the rows whose value ends with it; "%" stands for any run of characters and "_" for one. OK (or a
// double click) returns the focused row's code; with no row there is nothing to return, and the
// picker gives cancel.
class TfrmCidListDlg : public TfrmBaseDlg
{
    Q_OBJECT
public:
    explicit TfrmCidListDlg(TMainWindowModes* mainWindow, QWidget* parent = nullptr);
    ~TfrmCidListDlg() override;

    // Narrows the list; the opener calls it before the modal show.
    void SetCidListFilter(TCidListFilter _Filter);
    // The CODE chosen by the last OK; empty when none.
    QString SelectedCidCode() const { return m_SelectedCidCode; }

    void actOkExecute();

    QTableView* Grid() const { return gridCidList; }
    TGridFilterRow* FilterRow() const { return m_FilterRow; }
    QLineEdit* CaptionFilter() const;
    QLineEdit* CodeFilter() const;
    QPushButton* OkButton() const { return btnOK; }
    QLabel* NoDataLabel() const { return lblNoData; }
    // The codes the grid shows, in its order.
    QStringList ShownCodes() const;

    static void RegisterTexts();

protected:
    void DoBeforeShow() override;
    void DoAfterShow() override;

private:
    void UpdateNoData();

    QString m_SelectedCidCode;
    TMemDataModel* m_Model = nullptr;
    TGridFilterProxy* m_Proxy = nullptr;
    THeaderCaptions* m_Headers = nullptr;
    TGridFilterRow* m_FilterRow = nullptr;
    QTableView* gridCidList = nullptr;
    QLabel* lblNoData = nullptr;
    QAction* actOk = nullptr;
    QPushButton* btnOK = nullptr;
    int m_CodeColumn = -1;
};

extern TfrmCidListDlg* frmCidListDlg;
