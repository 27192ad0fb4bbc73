/*
 * Builds and runs the notification-template editor over the current row of the templates table. It
 * offers a name editor and six priority rows, each pairing a channel list with a requirement list
 * bound to that row's PRn_CHANNEL and PRn_REQUIRED fields. Before showing, rows 5 and 6 are hidden
 * on Wi-Fi models, and each requirement list is enabled only while its channel is set. OK commits
 * the editors, checks the name and any repeated channel, and posts through the templates module;
 * cancel goes through CancelShema.
 */
#include "ui/dialogs/TfrmShemaDlg.h"

#include "data/TdmMain.h"
#include "data/TdmShemas.h"
#include "platform/TLanguageManager.h"
#include "ui/widgets/TFieldBinding.h"
#include "ui/widgets/TTextRules.h"

#include <QAction>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSet>

TfrmShemaDlg* frmShemaDlg = nullptr;

namespace
{
// Builds a priority field name, e.g. Pr(3, "_CHANNEL") gives "PR3_CHANNEL".
QString Pr(int n, const char* part)
{
    return "PR" + QString::number(n) + part;
}
} // namespace

TfrmShemaDlg::TfrmShemaDlg(TMainWindowModes* mainWindow, TdmMain& main, TdmShemas& shemas, QWidget* parent)
    : TfrmRecordDlg(mainWindow, parent), m_Main(main), m_Shemas(shemas)
{
    RegisterTexts();
    setObjectName("frmShemaDlg");
    AddCaptions({
        {this, "Értesítési sablon"},
        {actClose, "Mégse", TCaptionRole::Text, "DialogCancel"},
    });
    TMemData& table = m_Shemas.mdShemas;
    dbmeName = NewEdit("dbmeName", "Név", &table, "NAME");
    dbmeName->setMaxLength(NameLength);
    // The validator keeps the name within NameLength and out of the reserved name set; apostrophes
    // are filtered out as they are typed.
    dbmeName->setValidator(TextRules::NewTextValidator(dbmeName, TReservedSet::Name, 0, NameLength));
    SetKeyFilter(dbmeName, &TfrmBase::FilterApostropheKey);

    for (int n = 1; n <= ChannelCount; ++n)
    {
        auto* row = new QWidget(lgDialogData);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        // Numbered object names, e.g. dblcChannel3, let captions and lookups address each list.
        const QByteArray channelName = "dblcChannel" + QByteArray::number(n);
        const QByteArray requiredName = "dblcRequired" + QByteArray::number(n);
        // The two lists of a priority share one row, labelled by its number.
        TLookupCombo* channel = NewLookup(channelName.constData(), nullptr, m_Shemas.mdChannels, "NAME",
                                          "FRIENDLY_NAME", &table, Pr(n, "_CHANNEL").toLatin1().constData());
        channel->setMaxVisibleItems(10);
        TLookupCombo* required = NewLookup(requiredName.constData(), nullptr, m_Shemas.mdChannelTypes, "ID", "CAPTION",
                                           &table, Pr(n, "_REQUIRED").toLatin1().constData());
        // Each list is named by the label before it, also for screen readers. The rows share the
        // captions of the first, except that the state of rows 2 to 4 has a constant of its own.
        const bool ownStateConstant = n >= 2 && n <= 4;
        const TCaptionDef captions[] = {
            {channel, n == 1 ? "Csatorna" : nullptr, TCaptionRole::Text, "frmShemaDlg.dblcChannel1.Caption"},
            {required, n <= 2 ? "Állapot" : nullptr, TCaptionRole::Text,
             ownStateConstant ? "frmShemaDlg.dblcRequired2.Caption" : "frmShemaDlg.dblcRequired1.Caption"},
        };
        // Each list gets its own label with the list as its buddy, and the list takes the row's
        // spare width.
        for (const auto& [list, caption] : {std::pair{channel, captions[0]}, std::pair{required, captions[1]}})
        {
            auto* label = new QLabel(row);
            label->setBuddy(list);
            layout->addWidget(label);
            layout->addWidget(list, 1);
            AddCaption(FormName(), caption);
        }
        auto* number = new QLabel(QString::number(n) + ".", lgDialogData);
        // The row is labelled with its priority number, e.g. "3.".
        m_Layout->addRow(number, row);
        dblcChannel[n - 1] = channel;
        dblcRequired[n - 1] = required;
        // A channel change re-enables or disables that row's requirement list.
        connect(channel, &TLookupCombo::KeyChanged, this, [this, n] { ChannelChanged(n); });
        // The last two rows are kept so they can be hidden on Wi-Fi models.
        if (n == 5)
            lgChannel5 = row;
        else if (n == 6)
            lgChannel6 = row;
    }
    lgChannel5->setObjectName("lgChannel5");
    lgChannel6->setObjectName("lgChannel6");
    m_Binder->FollowCurrentRow(table);
    LocalizeCaptions();
    FormCreate();
}

TfrmShemaDlg::~TfrmShemaDlg()
{
    // Releases the editors before clearing the global pointer, which is cleared only if it still
    // refers to this dialog.
    ReleaseEditors();
    if (frmShemaDlg == this)
        frmShemaDlg = nullptr;
}

void TfrmShemaDlg::RegisterTexts()
{
    TLanguageManager::Instance().RegisterConstants({
        {"NameIsNotUnique", "A névnek egyedinek kell lenni!"},
        {"ServerIsNotUnique", "Távfelügyeleti vevő egyszer szerepelhet a listában."},
    });
}

void TfrmShemaDlg::ChannelChanged(int row)
{
    // The row number is 1-based.
    dblcRequired[row - 1]->setEnabled(!dblcChannel[row - 1]->EditValue().isEmpty());
}

void TfrmShemaDlg::DoBeforeShow()
{
    TfrmRecordDlg::DoBeforeShow();
    TMemData& table = m_Shemas.mdShemas;
    // Rebinding here makes the editors show the row that is current at this showing.
    m_Binder->FollowCurrentRow(table);
    const bool wifi = m_Main.Setting("IS_WIFI_VERSION").AsBoolean();
    SetRowVisible(lgChannel5, !wifi);
    SetRowVisible(lgChannel6, !wifi);
    // On a clone the source name is kept, so OK refuses a clone that still carries it.
    m_ClonedName = m_EditState == esClone ? table.FieldByName("NAME").AsString() : QString();
    dbmeName->setEnabled(m_EditState == esAppend || m_EditState == esClone);
    // Sets each requirement list's enabled state from the channel its row now shows.
    for (int n = 1; n <= ChannelCount; ++n)
        ChannelChanged(n);
    FitToContents();
}

void TfrmShemaDlg::DoAfterShow()
{
    if (m_EditState == esAppend || m_EditState == esClone)
        dbmeName->setFocus();
    else
        dblcChannel[0]->setFocus();
}

int TfrmShemaDlg::FindRepeatedChannel() const
{
    const TMemData& table = m_Shemas.mdShemas;
    // Row 1 seeds the set even when empty, but empty later rows are skipped, so an empty first
    // channel is never reported. For example, channels A, empty, B, A return 4.
    QSet<QString> used{table.FieldByName(Pr(1, "_CHANNEL")).AsString()};
    for (int n = 2; n <= ChannelCount; ++n)
    {
        const QString channel = table.FieldByName(Pr(n, "_CHANNEL")).AsString();
        if (channel.isEmpty())
            continue;
        if (used.contains(channel))
            return n;
        used.insert(channel);
    }
    return 0;
}

void TfrmShemaDlg::actOKExecute()
{
    // The editors are committed first so the checks read the typed values from the table.
    CommitEditors();
    TMemData& table = m_Shemas.mdShemas;
    const QString name = table.FieldByName("NAME").AsString();
    if (name.isEmpty())
        return WarnAndFocus("NameIsRequired", dbmeName);
    // A clone must get a new name. Any other name must not be used by a row other than the current
    // RecNo.
    if (name == m_ClonedName || !m_Main.Names().IsUnique(name, table.RecNo()))
        return WarnAndFocus("NameIsNotUnique", dbmeName);
    if (const int repeated = FindRepeatedChannel(); repeated > 0)
        return WarnAndFocus("ServerIsNotUnique", dblcChannel[repeated - 1]);
    // Cleared before posting so that closing the dialog does not cancel the saved row.
    m_CancelOnClose = false;
    // A clone is a new row of the module's table like an appended one: posted as modified, the
    // write would look for it among the module's rows and drop it.
    m_Shemas.PostShema(m_EditState == esAppend || m_EditState == esClone ? ssNew : ssModified);
    CloseSaved();
}

void TfrmShemaDlg::CancelRecord()
{
    // Any close other than OK ends here, dropping the row's changes.
    m_Shemas.CancelShema();
}
