/*
 * Shows the main data module's CID list in a read-only, single-selection grid and returns the code
 * of the row the user accepts. The list passes through a TMemDataModel, then a TGridFilterProxy
 * that the filter row narrows, then THeaderCaptions, which gives the columns their localized
 * titles; the grid shows this last model. A "no data" label follows the proxy's row count through
 * its row and reset signals. DoBeforeShow asks the data module for the list and clears the filters
 * and the selection for each show. actOkExecute reads the CODE column at the grid's current row
 * and closes with OK or cancel.
 */
#include "ui/dialogs/TfrmCidListDlg.h"

#include "Common/TLogger.h"
#include "platform/TLanguageManager.h"
#include "platform/TMemDataModel.h"
#include "ui/widgets/THeaderCaptions.h"
#include "widgets/TGridFilterRow.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <exception>
#include <stdexcept>

TfrmCidListDlg* frmCidListDlg = nullptr;

void TfrmCidListDlg::RegisterTexts()
{
    // Default Hungarian texts for the keys this dialog reads with LangText and for the two column
    // captions set on m_Headers.
    TLanguageManager::Instance().RegisterConstants({
        {"NoDataToDisplayInfoText", "Nincs megjelenítendő adat"},
        {"FilterRowText", "Kattintson ide szűrőfeltétel megadáshoz!"},
        {"frmCidListDlg.gtvCidListCAPTION.Caption", "Megnevezés"},
        {"frmCidListDlg.gtvCidListCODE.Caption", "Kód"},
    });
}

TfrmCidListDlg::TfrmCidListDlg(TMainWindowModes* mainWindow, QWidget* parent) : TfrmBaseDlg(mainWindow, parent)
{
    // The grid is built on dmMain->mdCidList, so construction fails at once when the data module
    // is absent.
    if (!dmMain)
        throw std::logic_error("the main data module does not exist");
    RegisterTexts();
    setObjectName("frmCidListDlg");
    resize(600, 450);

    TMemData& list = dmMain->mdCidList;
    m_Model = new TMemDataModel(&list, this);
    m_Proxy = new TGridFilterProxy(this);
    m_Proxy->setSourceModel(m_Model);

    // Filter row, grid and no-data label are stacked in the dialog's data area; the grid takes the
    // spare height (stretch 1).
    auto* data = new QVBoxLayout(lgDialogData);
    data->setContentsMargins(0, 0, 0, 0);
    m_FilterRow = new TGridFilterRow(m_Proxy, lgDialogData);
    m_FilterRow->setObjectName("gtvCidListFilterRow");
    const int captionColumn = m_Model->ColumnOfField("CAPTION");
    m_CodeColumn = m_Model->ColumnOfField("CODE");
    // Columns are added caption first, so Editor(0) is the caption filter and Editor(1) the code
    // filter, as CaptionFilter and CodeFilter expect.
    m_FilterRow->AddColumn(captionColumn, "edFilterCAPTION");
    m_FilterRow->AddColumn(m_CodeColumn, "edFilterCODE");
    data->addWidget(m_FilterRow);

    gridCidList = new QTableView(lgDialogData);
    gridCidList->setObjectName("gridCidList");
    m_Headers = new THeaderCaptions(this);
    m_Headers->setSourceModel(m_Proxy);
    m_Headers->SetCaption("CAPTION", "frmCidListDlg.gtvCidListCAPTION.Caption");
    m_Headers->SetCaption("CODE", "frmCidListDlg.gtvCidListCODE.Caption");
    gridCidList->setModel(m_Headers);
    gridCidList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridCidList->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridCidList->setSelectionMode(QAbstractItemView::SingleSelection);
    gridCidList->setWordWrap(true);
    gridCidList->verticalHeader()->hide();
    gridCidList->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    gridCidList->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // The caption, then the code; the other columns of the list are not shown.
    for (int column = 0; column < m_Model->columnCount(); ++column)
        gridCidList->setColumnHidden(column, column != captionColumn && column != m_CodeColumn);
    QHeaderView* header = gridCidList->horizontalHeader();
    // Whatever its place in the list's field order, the caption column is moved to the first
    // visual position.
    header->moveSection(header->visualIndex(captionColumn), 0);
    // The code column is only as wide as its codes, and the caption column stretches over the
    // rest.
    header->setSectionResizeMode(m_CodeColumn, QHeaderView::ResizeToContents);
    data->addWidget(gridCidList, 1);

    lblNoData = new QLabel(lgDialogData);
    lblNoData->setObjectName("lblNoData");
    lblNoData->setAlignment(Qt::AlignCenter);
    data->addWidget(lblNoData);
    // Inserted or removed rows, a reset or a layout change of the filtered list all update the
    // label's visibility.
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(m_Proxy, signal, this, &TfrmCidListDlg::UpdateNoData);
    connect(m_Proxy, &QAbstractItemModel::modelReset, this, &TfrmCidListDlg::UpdateNoData);
    connect(m_Proxy, &QAbstractItemModel::layoutChanged, this, &TfrmCidListDlg::UpdateNoData);

    actOk = NewAction({"actOk", "Rendben", "DialogOk"}, [this] { actOkExecute(); });
    btnOK = AddActionButton("btnOK", actOk, true);
    // A double click runs the same action as OK, so it takes the double-clicked row once it is
    // current.
    connect(gridCidList, &QAbstractItemView::doubleClicked, actOk, &QAction::trigger);
    AddCaptions({
        {this, "Eseménykód-kereső"},
        {actClose, "Mégse", TCaptionRole::Text, "DialogCancel"},
    });
    LocalizeCaptions();

    FormCreate();
}

TfrmCidListDlg::~TfrmCidListDlg()
{
    // The global pointer is cleared only when it still points at this instance.
    if (frmCidListDlg == this)
        frmCidListDlg = nullptr;
}

QLineEdit* TfrmCidListDlg::CaptionFilter() const
{
    return m_FilterRow->Editor(0);
}

QLineEdit* TfrmCidListDlg::CodeFilter() const
{
    return m_FilterRow->Editor(1);
}

void TfrmCidListDlg::SetCidListFilter(TCidListFilter _Filter)
{
    dmMain->SetCidListFilter(_Filter);
}

QStringList TfrmCidListDlg::ShownCodes() const
{
    QStringList codes;
    // Rows in the filter proxy's order, each read from the CODE column.
    for (int row = 0; row < m_Proxy->rowCount(); ++row)
        codes << m_Proxy->index(row, m_CodeColumn).data(Qt::DisplayRole).toString();
    return codes;
}

void TfrmCidListDlg::UpdateNoData()
{
    // The label shows only while the filter leaves no row, including when the list itself is
    // empty.
    lblNoData->setVisible(m_Proxy->rowCount() == 0);
}

void TfrmCidListDlg::DoBeforeShow()
{
    // The list is requested before the base class prepares the show, and only when the data module
    // exists.
    if (dmMain)
        dmMain->NeedCidList();
    TfrmBaseDlg::DoBeforeShow();
    m_InitPhase = false;
    m_SelectedCidCode.clear();
    // What was typed and chosen last time is gone.
    m_FilterRow->Clear();
    gridCidList->clearSelection();
    gridCidList->setCurrentIndex(QModelIndex());
    // Texts are read again on every show, so they follow the current language.
    lblNoData->setText(LangText("NoDataToDisplayInfoText"));
    m_FilterRow->SetHint(LangText("FilterRowText"));
    m_Headers->Refresh();
    UpdateNoData();
}

void TfrmCidListDlg::DoAfterShow()
{
    // The user can type a caption filter at once.
    CaptionFilter()->setFocus();
}

// With no current row, or a current row whose code is empty, m_SelectedCidCode stays empty and the
// dialog closes with mrCancel, so callers only need to check for mrOk.
void TfrmCidListDlg::actOkExecute()
{
    const QModelIndex current = gridCidList->currentIndex();
    m_SelectedCidCode =
        current.isValid() ? m_Proxy->index(current.row(), m_CodeColumn).data(Qt::DisplayRole).toString() : QString();
    done(m_SelectedCidCode.isEmpty() ? mrCancel : mrOk);
}
