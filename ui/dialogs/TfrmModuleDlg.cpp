/*
 * Edits the current row of the manager's module list through bound editors plus four unbound
 * identifier editors, whose text reaches IDENTIFIER only when OK is pressed. The constructor
 * builds the rows and gives each masked editor a regex validator and a leave check. DoBeforeShow
 * refills the server choice and lays out the rows for the module's server. It then splits the
 * stored identifier into the unbound editors. UpdateLayout must run before any identifier logic,
 * because UsesRelayIdentifier reads the m_ServerParameters it loads. actOKExecute stops at the
 * first visible editor whose entry was refused, else stores the identifier and password and posts;
 * any other close cancels the row.
 */
#include "ui/dialogs/TfrmModuleDlg.h"

#include "Common/TEncryptionAES.h"
#include "registrydb/RegistryTypes.h"
#include "ui/widgets/TFieldBinding.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

// The destructor resets it when it refers to the dialog being destroyed.
TfrmModuleDlg* frmModuleDlg = nullptr;

namespace
{
// Six two-digit hex pairs joined by colons, e.g. 0A:1B:2C:3D:4E:5F.
const char* const MacPattern = R"(([0-9a-fA-F]{2}:){5}[0-9a-fA-F]{2})";
// Once anchored, exactly three hex digits: "1A2" passes, "1A2B" fails.
const char* const HexPattern = "[0-9A-Fa-f]{3}";
const char* const IpPattern = R"(((25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\.){3}(25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?))";
// One to twenty letters, digits, blanks, "|", apostrophes or colons.
const char* const PortixPattern = "[0-9a-zA-Z| ':]{1,20}";
// Nineteen digits and then a digit or hex letter, twenty characters in all.
const char* const IccidPattern = R"(\d{19}(\d|[A-Fa-f]))";
// A leading "+" or digit and up to 30 further digits; a blank after the first character is
// accepted, as stored numbers may have it.
const char* const PhonePattern = "[+0-9] ?[0-9]{0,30}";

QString Str(const TMemData& table, const char* field)
{
    // An empty table gives an empty string instead of reading a field with no current row.
    return table.IsEmpty() ? QString() : table.FieldByName(field).AsString();
}

bool FullMatch(const QString& pattern, const QString& text)
{
    // anchoredPattern makes the whole text match, not just a part of it.
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(text).hasMatch();
}

void UpperCaseAsTyped(QLineEdit* edit)
{
    // textEdited fires only on typing, not on setText, so the setText below does not re-enter this
    // handler. Restoring the cursor keeps a mid-text insert from jumping to the end.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
        const QString upper = text.toUpper();
        if (upper != text)
        {
            const int cursor = edit->cursorPosition();
            edit->setText(upper);
            edit->setCursorPosition(cursor);
        }
    });
}
} // namespace

TfrmModuleDlg::TfrmModuleDlg(TMainWindowModes* mainWindow, TdmModuleManager& manager, QWidget* parent)
    : TfrmRegistryDlg(mainWindow, manager, parent)
{
    setObjectName("frmModuleDlg");
    AddCaptions({{this, "Modul"}});
    TMemData& module = m_Manager.cdsModule;
    // An in-memory list of just UID and NAME, sorted by NAME, which the server lookup reads;
    // FillServers fills it.
    m_Servers.AddField("UID", TFieldType::String, 10);
    m_Servers.AddField("NAME", TFieldType::String, 50);
    m_Servers.SetSortFields({{"NAME"}});
    m_Servers.Open();

    dbteName = NewEdit("dbteName", "Modul név", &module, "NAME");
    dbmeMacIdentifier = NewEdit("dbmeMacIdentifier", "MAC azonosító", &module, "MAC_IDENTIFIER");
    dblcServer = NewLookup("dblcServer", "Szerver/Szolgáltatás", m_Servers, "UID", "NAME", &module, "UID_SERVER");
    dblcProtocol = NewLookup("dblcProtocol", "Protokoll", m_Manager.mdProtocols, "ID", "NAME", &module, "PROTOCOL");
    // These four are bound to no field: DoBeforeShow fills them from IDENTIFIER and actOKExecute
    // writes them back.
    meYuxGroupIdentifier = NewEdit("meYuxGroupIdentifier", "Csoportkód");
    meYuxIdentifier = NewEdit("meYuxIdentifier", "Azonosító");
    meUdpModuleIp = NewEdit("meUdpModuleIp", "IP-cím");
    mePortixControlIdentifier = NewEdit("mePortixControlIdentifier", "SIM/Modul azonosító");
    dbmeUserName = NewEdit("dbmeUserName", "Felhasználó", &module, "USER_NAME");
    NewPasswordEdits(mePassword1, "mePassword1", "Jelszó 1.", mePassword2, "mePassword2", "Jelszó 2.");
    dbmeIccid = NewEdit("dbmeIccid", "ICCID", &module, "ICCID");
    dbmeIccid2 = NewEdit("dbmeIccid2", "ICCID 2", &module, "ICCID2");
    dbmePhoneNumber = NewEdit("dbmePhoneNumber", "Telefonszám", &module, "PHONE_NUMER");
    dbmePhoneNumber2 = NewEdit("dbmePhoneNumber2", "Telefonszám 2", &module, "PHONE_NUMER2");
    dbmemComment = NewMemo("dbmemComment", "Megjegyzés", module, "COMMENT");
    m_Binder->FollowCurrentRow(module);

    for (QLineEdit* edit : {dbteName, dbmeUserName})
        SetKeyFilter(edit, &TfrmBase::FilterApostropheKey);
    for (QLineEdit* edit : {meYuxGroupIdentifier, meYuxIdentifier})
        UpperCaseAsTyped(edit);
    SetMaskCheck(dbmeMacIdentifier, MacPattern, "WrongModuleIdentifierWarning");
    SetMaskCheck(meYuxGroupIdentifier, HexPattern, "WrongGroupIdentifierWarning");
    SetMaskCheck(meYuxIdentifier, HexPattern, "WrongModuleIdentifierWarning");
    SetMaskCheck(meUdpModuleIp, IpPattern, "WrongModuleIpWarning");
    SetMaskCheck(mePortixControlIdentifier, PortixPattern, "WrongModuleIdentifierWarning");
    // everyState is true here: a malformed ICCID is refused even in esBrowse, where the other
    // masks let it pass.
    SetMaskCheck(dbmeIccid, IccidPattern, "WrongSimID", true);
    SetMaskCheck(dbmeIccid2, IccidPattern, "WrongSimID", true);
    // An empty warning refuses a malformed phone number without a message box.
    SetMaskCheck(dbmePhoneNumber, PhonePattern, QString());
    SetMaskCheck(dbmePhoneNumber2, PhonePattern, QString());

    // A pick in either lookup lays out the rows again.
    connect(dblcServer, &TLookupCombo::KeyPicked, this, &TfrmModuleDlg::ServerOrProtocolChanged);
    connect(dblcProtocol, &TLookupCombo::KeyPicked, this, &TfrmModuleDlg::ServerOrProtocolChanged);
    LocalizeCaptions();
    FormCreate();
}

TfrmModuleDlg::~TfrmModuleDlg()
{
    // ReleaseEditors raises m_Releasing first, so the leave checks and the binder gate do nothing
    // while the focus leaves the editors during destruction.
    ReleaseEditors();
    if (frmModuleDlg == this)
        frmModuleDlg = nullptr;
}

void TfrmModuleDlg::SetMaskCheck(QLineEdit* editor, const QString& pattern, const QString& warning, bool everyState)
{
    // The validator limits typing; the leave check below judges the whole entry when the editor is
    // left.
    editor->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QRegularExpression::anchoredPattern(pattern)), editor));
    // Kept in creation order; actOKExecute walks this list and focuses the first visible rejected
    // editor.
    m_CheckedEdits.append(editor);
    SetEditValidator(editor, [this, pattern, warning, everyState, editor](TEditValidation& validation) {
        if (m_Releasing)
            return;
        const QString text = validation.DisplayValue;
        // An empty entry is never wrong here; required values are checked in actOKExecute.
        bool wrong = !text.isEmpty() && !FullMatch(pattern, text);
        // The SIM/module identifier names a SIM card or a module by its MAC address.
        if (!wrong && editor == mePortixControlIdentifier && !text.isEmpty())
            wrong = !QRegularExpression(IccidPattern).match(text).hasMatch() &&
                    !QRegularExpression(MacPattern).match(text).hasMatch();
        // Example: a malformed IP in esBrowse just returns; in any other state, or for an ICCID in
        // any state, the entry is marked as an error.
        if (!wrong || (m_EditState == esBrowse && !everyState))
            return;
        validation.Error = true;
        if (!warning.isEmpty())
            WarnAndFocus(warning);
    });
}

bool TfrmModuleDlg::IsPortix() const
{
    // An empty module table gives an empty type, so it is not PORTIX.
    return Str(m_Manager.cdsModule, "UID_MODULE_TYPE") == Registry::ModuleTypePortix;
}

bool TfrmModuleDlg::UsesRelayIdentifier() const
{
    const QString& kind = m_ServerParameters.ConfigType;
    // Vornmon is judged by the server's protocol, QorNext by the module's own PROTOCOL field.
    return (kind == Registry::ServerTypeVornmon && m_ServerParameters.Protocol == 1) ||
           (kind == Registry::ServerTypeQorNext && m_Manager.cdsModule.FieldByName("PROTOCOL").AsInteger() == 1);
}

void TfrmModuleDlg::FillServers()
{
    // Held until return. The list is rebuilt on each call: closed, reopened, then one row appended
    // per server row.
    TControlsDisabled disabled(m_Servers);
    m_Servers.Close();
    m_Servers.Open();
    const TMemData& servers = m_Manager.cdsServer;
    // An inactive server list leaves the copy open but with no rows.
    if (!servers.Active())
        return;
    for (int row = 0; row < servers.RecordCount(); ++row)
    {
        m_Servers.Append();
        m_Servers.FieldByName("UID").SetValue(servers.ViewValue(row, servers.FieldByName("UID").Index()));
        m_Servers.FieldByName("NAME").SetValue(servers.ViewValue(row, servers.FieldByName("NAME").Index()));
        m_Servers.Post();
    }
}

void TfrmModuleDlg::UpdateLayout()
{
    // Loaded first: UsesRelayIdentifier and the row choices below read it.
    m_ServerParameters = m_Manager.GetServerParameters(Str(m_Manager.cdsModule, "UID_SERVER"));
    const QString& kind = m_ServerParameters.ConfigType;
    const bool portix = IsPortix();
    const bool relay = UsesRelayIdentifier();
    // PORTIX modules get no server choice.
    SetRowVisible(dblcServer, !portix);
    SetRowVisible(dblcProtocol, kind == Registry::ServerTypeQorNext);
    SetRowVisible(meYuxGroupIdentifier, relay);
    SetRowVisible(meYuxIdentifier, relay);
    SetRowVisible(meUdpModuleIp, kind == Registry::ServerTypeDirect);
    SetRowVisible(mePortixControlIdentifier, portix);
    SetRowVisible(dbmeUserName, portix);
    // The second ICCID and phone rows are hidden in every layout.
    SetRowVisible(dbmeIccid2, false);
    SetRowVisible(dbmePhoneNumber2, false);
    FitToContents();
}

void TfrmModuleDlg::ServerOrProtocolChanged()
{
    // m_InitPhase is cleared in TfrmRecordDlg::DoBeforeShow; until then picks leave the layout and
    // entries alone.
    if (m_InitPhase)
        return;
    UpdateLayout();
    // Protocol 0 drops any group code or relay identifier typed before.
    if (m_Manager.cdsModule.FieldByName("PROTOCOL").AsInteger() == 0)
    {
        meYuxGroupIdentifier->clear();
        meYuxIdentifier->clear();
    }
}

void TfrmModuleDlg::DoBeforeShow()
{
    TfrmRegistryDlg::DoBeforeShow();
    TMemData& module = m_Manager.cdsModule;
    // The server list is filled before the binder follows the row, so the lookup has its rows when
    // UID_SERVER is shown.
    FillServers();
    m_Binder->FollowCurrentRow(module);
    UpdateLayout();
    dbteName->setFocus();

    // Cleared first, so a value from the previous module never stays in an editor that this
    // module's layout does not fill.
    meYuxGroupIdentifier->clear();
    meYuxIdentifier->clear();
    meUdpModuleIp->clear();
    mePortixControlIdentifier->clear();
    // Both password editors get the same decrypted text, so they match until the user changes one.
    const QString password = TEncryptionAES::DecryptPassword(Str(module, "PASSWORD"));
    mePassword1->setText(password);
    mePassword2->setText(password);

    const QString identifier = Str(module, "IDENTIFIER");
    const QString& kind = m_ServerParameters.ConfigType;
    if ((kind == Registry::ServerTypeVornmon && m_ServerParameters.Protocol == 1) ||
        kind == Registry::ServerTypeQorNext)
    {
        // Example: "A1F0C2" gives group "A1F" and identifier "0C2"; "0C2" fills only the
        // identifier; any other length fills neither.
        if (identifier.size() == 3)
            meYuxIdentifier->setText(identifier);
        else if (identifier.size() == 6)
        {
            meYuxGroupIdentifier->setText(identifier.left(3));
            meYuxIdentifier->setText(identifier.mid(3));
        }
    }
    // Else-if: a PORTIX module's identifier never goes into the IP editor.
    if (IsPortix())
        mePortixControlIdentifier->setText(identifier);
    else if (kind == Registry::ServerTypeDirect)
        meUdpModuleIp->setText(identifier);
    // The server is locked while an existing module is modified.
    dblcServer->setEnabled(m_EditState != esModify);
}

void TfrmModuleDlg::DoAfterShow()
{
    dbteName->setFocus();
}

void TfrmModuleDlg::actOKExecute()
{
    // The entry being typed is checked as if it were left; an entry refused (with its warning) when
    // it was left keeps the dialog open until it is corrected.
    CommitEditors();
    // Only visible rows count: a hidden editor's refused entry never blocks OK.
    for (QLineEdit* edit : m_CheckedEdits)
        if (RowVisible(edit) && EditRejected(edit))
        {
            edit->setFocus();
            return;
        }
    TMemData& module = m_Manager.cdsModule;
    const QString& kind = m_ServerParameters.ConfigType;

    // Later tests override earlier ones: the direct connection beats the relay, the relay beats
    // PORTIX, and the MAC editor is the fallback.
    QLineEdit* identifierEdit = dbmeMacIdentifier;
    if (IsPortix())
        identifierEdit = mePortixControlIdentifier;
    const bool relay = UsesRelayIdentifier();
    if (relay)
        identifierEdit = meYuxIdentifier;
    if (kind == Registry::ServerTypeDirect)
        identifierEdit = meUdpModuleIp;
    QString identifier = identifierEdit->text();
    // Example: group "A1F" and identifier "0C2" give "A1F0C2"; an empty group gives "0C2", which
    // the length test below refuses.
    if (identifierEdit == meYuxIdentifier)
        identifier = meYuxGroupIdentifier->text() + meYuxIdentifier->text();

    // Checks run in this order and stop at the first failure, focusing its editor.
    if (dbteName->text().trimmed().isEmpty())
        return WarnAndFocus("NameIsRequired", dbteName);
    if (identifier.isEmpty())
        return WarnAndFocus("IdentifierRequired", identifierEdit);
    if (identifierEdit == meYuxIdentifier && identifier.size() != 6)
        return WarnAndFocus("GroupIdentifierRequired", meYuxGroupIdentifier);
    if (mePassword1->text() != mePassword2->text())
        return WarnAndFocus("NewPasswordsDifferrents", mePassword1);

    // An identifier equal to MAC_IDENTIFIER is stored empty, so a MAC-addressed module keeps it in
    // that one field.
    module.FieldByName("IDENTIFIER").SetAsString(identifier == Str(module, "MAC_IDENTIFIER") ? QString() : identifier);
    // A stored password is replaced only by one typed here: a value this site cannot decrypt shows
    // empty, and saving another change must not wipe it.
    if (m_PasswordEdited)
        module.FieldByName("PASSWORD")
            .SetAsString(mePassword1->text().isEmpty() ? QString()
                                                       : TEncryptionAES::EncryptPassword(mePassword1->text()));
    // Only a successful Save closes; otherwise the dialog stays open with the entries kept.
    if (Save([this] { m_Manager.PostModule(); }))
        CloseSaved();
}

void TfrmModuleDlg::CancelRecord()
{
    // Runs from done unless CloseSaved ran; the state goes back to esBrowse, where most leave
    // checks stop refusing.
    m_Manager.CancelModule();
    m_EditState = esBrowse;
}
