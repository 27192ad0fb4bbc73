#pragma once

#include <QList>
#include <QRegularExpressionValidator>
#include <QString>
#include <QStringList>

#include <functional>

// The checks of the main window's module-parameter editors, as pure functions of the entry and
// the editor's tag (the identifier length), and the masks that limit what can be typed.
//
// A mask is a regular expression the whole entry must match. While typing, only what can still
// become a match is taken; an entry left incomplete is flagged when the editor is left. An empty
// entry passes every mask: whether it is allowed is the check's decision.
namespace FieldValidators
{
enum class TKind
{
    HexIdentifier, // DID, SID (tag 3) and the user code (tag 4)
    SiaId,         // the SIA account: one to six hexadecimal digits
    SimPin,        // four digits
    AppidPin,      // the mobile devices' registration PIN: four to eight letters or digits
    AesKey,        // a channel key: 16 characters at most, or 32 hexadecimal digits
    EmailAddress,
    IpAddress, // a dotted IPv4 address; a wrong one is only warned about
};

enum class TVerdict
{
    Accept,
    Refuse, // the entry is refused with the text of Constant
    Warn,   // the entry is not taken, the user is warned with the text of Constant
};

struct TResult
{
    TVerdict Verdict = TVerdict::Accept;
    QString Constant;

    bool operator==(const TResult&) const = default;
};

// The mask of an editor of this kind (tag: the identifier length of HexIdentifier).
QString MaskPattern(TKind kind, int tag = 0);
// True when a non-empty entry does not match the mask whole.
bool MaskFlagged(TKind kind, const QString& value, int tag = 0);
// The check run when the editor is left.
TResult Validate(TKind kind, const QString& value, int tag = 0);

// The mask as an editor's validator; hexadecimal entries are typed in capitals.
class TMaskValidator : public QRegularExpressionValidator
{
    Q_OBJECT
public:
    TMaskValidator(TKind kind, int tag, QObject* parent);
    State validate(QString& input, int& pos) const override;

private:
    bool m_Upper;
};

// The built-in texts of the checks' messages and of the arm-mode questions.
void RegisterTexts();

// The question asked before the arm mode takes inputs away from their input events: the constant
// (empty: nothing to ask) and the inputs whose events would be deleted.
struct TArmModeQuestion
{
    QString Constant;
    QList<int> Inputs;

    bool operator==(const TArmModeQuestion&) const = default;
};
// inputs: the module's input count (4 or 6); mode: the new arm mode; hasInEvent: whether an input
// has input events. Mode 3 uses the last two inputs, modes 1 and 2 the last one.
TArmModeQuestion ArmModeQuestion(int inputs, int mode, const std::function<bool(int input)>& hasInEvent);

// The time servers offered by the NTP lists before anything is typed.
QStringList DefaultNtpServers();
// The servers from the setting's text (comma separated); the defaults when it names none.
QStringList NtpServersFromSetting(const QString& text);
// The list with text added when it is not empty and not there yet.
QStringList WithNtpServer(QStringList servers, const QString& text);
} // namespace FieldValidators
