#pragma once

#include "connection/JobTypes.h"

#include <QString>
#include <QStringList>

// The module's command language: request lines, the number of rows one row request asks for, the
// parsers of the two count answers, and the check of values that become part of a command.
// Every request ends with CR LF; T is a table name, F a row filter ("<key=value>" items or empty),
// V a list of "<name=value>" items.
namespace ModuleCommand
{
inline constexpr char LineEnd[] = "\r\n";
inline constexpr char PropPrefix[] = "PROP => ";
// Separator of the kind and the parts of a table-change line (byte 03).
inline constexpr QChar Etx = QChar(0x03);

// "PROP => " + command: a property query ("KEY?") or write ("KEY=value").
QString PropRequest(const QString& command);
// Row count and row maximum of the rows of T matching F.
QString RowCountRequest(const QString& table, const QString& filter);
// State of table T; its fifth line holds the row count, its third the maximum.
QString StatexRequest(const QString& table);
// At most count rows of T matching F, from row index start on.
QString RowsRequest(const QString& table, const QString& filter, int start, int count);
QString AddRequest(const QString& table, const QString& values);
QString ModifyRequest(const QString& table, const QString& filter, const QString& values);
QString DeleteRequest(const QString& table, const QString& filter);
QString ResetRequest(const QString& table);
// count rows starting fromEnd rows before the end of the event list or of the debug log.
QString EventsRequest(int fromEnd, int count);
QString DebugLogRequest(int fromEnd, int count);
// The module's reports of added, changed and deleted event rows, switched on or off.
QStringList EventReportSwitches(bool on);
// Password trial as super admin ("AP2") or admin ("AP1"); digest is the password's MD5 digest.
QString PasswordRequest(const QString& level, const QString& digest);
// A raw command line, sent as it is.
QString RawRequest(const QString& line);
// A request as log lines and failure texts show it: without its line end.
QString WithoutLineEnd(const QString& request);

// The property a request asks for: the key of a "PROP =>" request whose key part (the text before
// the first "=") ends with "?". A write ("KEY=value", even with a "?" inside the value) and every
// other request ask for none.
QString ExpectedName(const QString& request);

// How an item that arrives while a request waits relates to that request.
enum class TAnswerMatch
{
    Answer,    // the request's answer, or the module's failure item "#ERROR#..."
    Other,     // the answer of another request (a late one): skipped
    ModuleType // the module-type item that a relay sends by itself: skipped
};
// "#ERROR#" answers any request. A query takes only an item that names its key. A password trial
// ("PERM:AP1=", "PERM:AP2=") takes only its own answer form: an empty item or one that names its
// key. A property write takes no item of the form "NAME=..." for another name. Every other request
// takes the first item. A module-type item answers the module-type query only.
TAnswerMatch MatchAnswer(const QString& request, const QString& item);

// What the answer to "Version:HW_Description?" ("Version:HW_Description=" + type, optionally
// "*#" + major version) says about the module.
struct TModuleTypeAnswer
{
    enum class TKind
    {
        Unusable,  // no text after the first "="
        Other,     // not a "Quarl4_K" module: TypeName is the type before "*#"
        Kandros,   // a "Quarl4_K" module: TypeName, Major, Inputs and the edition flags hold
        BadVersion // a "Quarl4_K" module whose major version after "*#" is not a number
    };
    TKind Kind = TKind::Unusable;
    QString Description; // the text after the first "=" (the whole answer when Unusable)
    QString TypeName;
    unsigned Major = 2; // without "*#" the module is of major version 2
    int Inputs = 4;     // the digit at index 8 of the description, 4 without one
    bool Pro = false;   // "_PRO" in the description
    bool WiFi = false;  // "WiFi" in the description
};
TModuleTypeAnswer ParseModuleType(const QString& answer);

// Rows per row request by connection mode and table.
int RecordsPerRequest(TConnectionMode mode, const QString& table);

// Answer of the ROWCNT form: "name=count,name=max". max stays -1 unless there are exactly two
// items. False with an error text when the count is not a number.
[[nodiscard]] bool ParseRowCount(const QString& answer, int& count, int& max, QString& error);
// Answer of the STATEX form, lines separated by CR: the count is the fifth line from the second
// character after its "=", the maximum the third line in the same way.
[[nodiscard]] bool ParseStatex(const QString& answer, int& count, int& max, QString& error);

// What a value is inside a command.
enum class TValueKind
{
    Text,      // a property value, a command line, a caption: no CR, LF, byte 03 or NUL
    TableValue // a value inside a "<name=value>" item: also no "<" or ">"
};

// The one check of a value that becomes part of a module command. False with a reason that names
// the offending character (never the value, which may be a secret).
[[nodiscard]] bool CheckCommandValue(const QString& value, TValueKind kind, QString& error);
// Checks a list of "<name=value>" items (a row filter or the values of a table write): every item
// is "<", a name, "=", a value ">", and nothing lies between or around the items. An empty list
// passes when allowEmpty.
[[nodiscard]] bool CheckItemList(const QString& items, bool allowEmpty, QString& error);

// Language constant of the message shown when a value is refused: the user's words alone, the reason
// (English, naming the character) goes to the log.
inline constexpr char CommandValueNotSentConst[] = "CommandValueNotSent";
void RegisterTexts();
} // namespace ModuleCommand
