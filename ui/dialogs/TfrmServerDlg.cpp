/*
 * Edits one row of cdsServer together with the configuration row that belongs to the server's
 * kind. Name, type and comment are bound to the server row. Address, port, protocol, company, user
 * and password are unbound editors: DoBeforeShow loads them from the matching configuration table,
 * and SaveServerConfig writes them back before the server row is posted. The server type decides
 * which rows are visible and which port is proposed, and a built-in server keeps only some fields
 * editable. ShownConfig takes a snapshot of the loaded values so that a modify writes back only
 * the fields the user changed.
 */
#include "ui/dialogs/TfrmServerDlg.h"

#include "Common/TEncryptionAES.h"
#include "data/TdmModuleManager.h"
#include "registrydb/RegistryTypes.h"
#include "ui/widgets/TFieldBinding.h"
#include "ui/widgets/TTextRules.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>

// The shared instance; the destructor clears it only when it still points at this dialog.
TfrmServerDlg* frmServerDlg = nullptr;

namespace
{
constexpr int MaxPort = 65535;

// An inactive or empty table gives an invalid QVariant, which toInt and toString turn into 0 and
// empty text.
QVariant Value(const TMemData& table, const char* field)
{
    return table.Active() && !table.IsEmpty() ? table.FieldByName(field).Value() : QVariant();
}

void Set(TMemData& table, const char* field, const QVariant& value)
{
    table.FieldByName(field).SetValue(value);
}
} // namespace

TfrmServerDlg::TfrmServerDlg(TMainWindowModes* mainWindow, TdmModuleManager& manager, QWidget* parent)
    : TfrmRegistryDlg(mainWindow, manager, parent)
{
    setObjectName("frmServerDlg");
    AddCaptions({{this, "Szerver/Szolgáltatás"}});
    TMemData& server = m_Manager.cdsServer;
    dbmeName = NewEdit("dbmeName", "Név", &server, "NAME");
    dblcServerType =
        NewLookup("dblcServerType", "Típus", m_Manager.mdServerType, "UID", "NAME", &server, "UID_SERVER_TYPE");
    meAddress = NewEdit("meAddress", "Cím");
    meAddress->setMaxLength(60);
    cePort = new QSpinBox(lgDialogData);
    cePort->setObjectName("cePort");
    // 0 is also the port ProposedPort gives for kinds that have no port.
    cePort->setRange(0, MaxPort);
    AddRow("Port", cePort);
    // Protocol is not bound to the server row; it is loaded from and saved to the configuration
    // tables.
    lcProtocol = NewLookup("lcProtocol", "Protokoll", m_Manager.mdProtocols, "ID", "NAME");
    meCompany = NewEdit("meCompany", "Cég");
    meUserName = NewEdit("meUserName", "Felhasználó");
    for (QLineEdit* edit : {meCompany, meUserName})
        edit->setMaxLength(60);
    NewPasswordEdits(meUserPassword, "meUserPassword", "Felhasználó jelszó", meUserPassword2, "meUserPassword2",
                     "Jelszó megerősítés");
    dbmemComment = NewMemo("dbmemComment", "Megjegyzés", server, "COMMENT");
    // DoBeforeShow calls this again, so the editors follow the row that is current at each
    // showing.
    m_Binder->FollowCurrentRow(server);

    for (QLineEdit* edit : {dbmeName, meAddress, meCompany, meUserName})
        edit->setValidator(TextRules::NewTextValidator(edit, TReservedSet::Name));
    SetKeyFilter(dbmeName, &TfrmBase::FilterApostropheKey);
    // Type picks during setup are ignored; DoBeforeShow calls the handler itself.
    connect(dblcServerType, &TLookupCombo::KeyPicked, this, [this] {
        if (!m_InitPhase)
            lcServerTypePropertiesChange();
    });
    LocalizeCaptions();
    FormCreate();
}

TfrmServerDlg::~TfrmServerDlg()
{
    // Editors are released first, so deleting the focused editor does not store its entry into
    // cdsServer.
    ReleaseEditors();
    if (frmServerDlg == this)
        frmServerDlg = nullptr;
}

QString TfrmServerDlg::ServerType() const
{
    return Value(m_Manager.cdsServer, "UID_SERVER_TYPE").toString();
}

bool TfrmServerDlg::BuiltIn() const
{
    // BUILT_IN of 1 marks a built-in server; an empty table counts as not built-in.
    return Value(m_Manager.cdsServer, "BUILT_IN").toInt() == 1;
}

void TfrmServerDlg::lcServerTypePropertiesChange()
{
    const QString kind = ServerType();
    const bool vornmon = kind == Registry::ServerTypeVornmon;
    const bool qorNext = kind == Registry::ServerTypeQorNext;
    // ServerTypeVornmon shows protocol, address and port; ServerTypeDirect hides the address; only
    // ServerTypeQorNext shows company, user and the passwords.
    SetRowVisible(lcProtocol, vornmon);
    SetRowVisible(meAddress, kind != Registry::ServerTypeDirect);
    for (QWidget* editor : {meCompany, meUserName, meUserPassword, meUserPassword2})
        SetRowVisible(editor, qorNext);
    SetRowVisible(cePort, vornmon || kind == Registry::ServerTypeCloud);
    // Each type change replaces the port with the proposed one.
    cePort->setValue(ProposedPort());
    FitToContents();
}

int TfrmServerDlg::ProposedPort() const
{
    const QString kind = ServerType();
    if (kind == Registry::ServerTypeQorNext)
        return QorNextPort;
    if (kind == Registry::ServerTypeVornmon)
        return lcProtocol->KeyValue().toInt() == Registry::ProtocolYux ? YuxPort : VornmonPort;
    return 0;
}

void TfrmServerDlg::DoBeforeShow()
{
    TfrmRegistryDlg::DoBeforeShow();
    m_Binder->FollowCurrentRow(m_Manager.cdsServer);
    const bool builtIn = BuiltIn();
    // The type can be chosen only for a new row; the protocol likewise, and only when the server
    // is not built-in.
    dblcServerType->setEnabled(m_EditState == esAppend);
    for (QWidget* editor :
         {static_cast<QWidget*>(dbmeName), static_cast<QWidget*>(meAddress), static_cast<QWidget*>(cePort)})
        editor->setEnabled(!builtIn);
    lcProtocol->setEnabled(m_EditState == esAppend && !builtIn);

    // The handler runs first to set visibility. The editors are then reset and LoadServerConfig
    // overwrites them, so the port the handler proposed is replaced by the stored one.
    lcServerTypePropertiesChange();
    meAddress->clear();
    cePort->setValue(0);
    lcProtocol->SetKeyValue(Registry::ProtocolYux);
    LoadServerConfig();
    // A new server has no configuration yet: its kind, chosen for it, proposes its port as a kind
    // the user chooses does.
    if (m_EditState == esAppend)
        cePort->setValue(ProposedPort());
    // This snapshot, taken after loading, is what SaveServerConfig compares against when
    // modifying.
    m_LoadedConfig = ShownConfig();
    // A name or address longer than the editors' own width is shown whole.
    for (QLineEdit* edit : {dbmeName, meAddress})
        WidenToText(edit);
    FitToContents();
}

QHash<QString, QVariant> TfrmServerDlg::ShownConfig() const
{
    return {{"ADDRESS", meAddress->text()},
            {"PORT", cePort->value()},
            {"PROTOCOL", lcProtocol->KeyValue().toInt()},
            {"COMPANY", meCompany->text()},
            {"USER_NAME", meUserName->text()}};
}

void TfrmServerDlg::DoAfterShow()
{
    if (BuiltIn())
        dbmemComment->setFocus();
    else
        dbmeName->setFocus();
}

void TfrmServerDlg::LoadServerConfig()
{
    for (QLineEdit* edit : {meAddress, meCompany, meUserName, meUserPassword, meUserPassword2})
        edit->clear();
    const TMemData& qorNext = m_Manager.cdsServerConfigQorNext;
    cePort->setValue(Value(qorNext, "PORT").toInt());
    // Port and protocol start from the cdsServerConfigQorNext row whatever the kind. A kind with
    // its own table overwrites them below, while a kind without one, such as ServerTypeDirect,
    // keeps these values.
    lcProtocol->SetKeyValue(Value(qorNext, "PROTOCOL").toInt());
    const QString kind = ServerType();
    const TMemData* config = nullptr;
    if (kind == Registry::ServerTypeCloud)
        config = &m_Manager.cdsServerConfigCloud;
    else if (kind == Registry::ServerTypeVornmon)
        config = &m_Manager.cdsServerConfigVornmon;
    else if (kind == Registry::ServerTypeQorNext)
        config = &qorNext;
    if (!config)
        return;
    meAddress->setText(Value(*config, "ADDRESS").toString());
    cePort->setValue(Value(*config, "PORT").toInt());
    // No protocol is read from the cloud table; 0 is shown for it.
    lcProtocol->SetKeyValue(config == &m_Manager.cdsServerConfigCloud ? 0 : Value(*config, "PROTOCOL").toInt());
    if (config != &qorNext)
        return;
    meCompany->setText(Value(qorNext, "COMPANY").toString());
    meUserName->setText(Value(qorNext, "USER_NAME").toString());
    // Both editors get the same decrypted text, so an untouched pair passes the match check in
    // actOKExecute.
    const QString password = TEncryptionAES::DecryptPassword(Value(qorNext, "USER_PASSWORD").toString());
    meUserPassword->setText(password);
    meUserPassword2->setText(password);
}

void TfrmServerDlg::SaveServerConfig()
{
    const QString kind = ServerType();
    TMemData* config = nullptr;
    // Only the three kinds that have a configuration table are written; any other kind saves
    // nothing here.
    if (kind == Registry::ServerTypeCloud)
        config = &m_Manager.cdsServerConfigCloud;
    else if (kind == Registry::ServerTypeVornmon)
        config = &m_Manager.cdsServerConfigVornmon;
    else if (kind == Registry::ServerTypeQorNext)
        config = &m_Manager.cdsServerConfigQorNext;
    if (!config)
        return;
    const QHash<QString, QVariant> shown = ShownConfig();
    const bool modify = m_EditState == esModify;
    // When appending, every field is written. When modifying, only fields that differ from
    // m_LoadedConfig are written, so an unchanged port is not set again.
    auto set = [&](const char* field) {
        if (!modify || shown.value(field) != m_LoadedConfig.value(field))
            Set(*config, field, shown.value(field));
    };
    set("ADDRESS");
    set("PORT");
    // The cloud table stores only address and port; ServerTypeVornmon adds the protocol;
    // ServerTypeQorNext adds company, user and password.
    if (config == &m_Manager.cdsServerConfigCloud)
        return;
    set("PROTOCOL");
    if (config != &m_Manager.cdsServerConfigQorNext)
        return;
    set("COMPANY");
    set("USER_NAME");
    // The stored password is replaced only by one typed here (see m_PasswordEdited).
    if (m_PasswordEdited)
        Set(*config, "USER_PASSWORD", TEncryptionAES::EncryptPassword(meUserPassword->text()));
}

void TfrmServerDlg::actOKExecute()
{
    // Bound entries reach cdsServer before any check can return.
    CommitEditors();
    if (dbmeName->text().trimmed().isEmpty())
        return WarnAndFocus("NameIsRequired", dbmeName);
    // Compared even when the password rows are hidden; LoadServerConfig cleared both editors, so
    // hidden ones match.
    if (meUserPassword->text() != meUserPassword2->text())
        return WarnAndFocus("PasswordsDifferrents", meUserPassword);
    // The configuration fields are set before the server row is posted; a failed check above
    // returns before either happens.
    SaveServerConfig();
    // Save shows any failure and keeps the dialog open; only a successful post leads to
    // CloseSaved.
    if (Save([this] { m_Manager.PostServer(); }))
        CloseSaved();
}

void TfrmServerDlg::CancelRecord()
{
    // Runs when the dialog closes any way other than a successful OK.
    m_Manager.CancelServer();
}
