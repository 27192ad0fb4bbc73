/*
 * Holds the checks and typing masks for the module-parameter editors, plus the arm-mode question
 * and the NTP server lists, all as pure functions. Validate first asks MaskFlagged whether a
 * non-empty entry fails its kind's mask as a whole. It then applies that kind's own rule and
 * returns a verdict with the text constant. RegisterTexts must have registered those constants for
 * the messages to have their built-in texts. TMaskValidator reuses MaskPattern so that typing is
 * limited by the same expression the check uses.
 */
#include "ui/widgets/TFieldValidators.h"

#include "platform/TLanguageManager.h"

#include <QRegularExpression>

namespace FieldValidators
{
namespace
{
// Characters the module's command language reserves; a channel key never holds them.
constexpr const char* ReservedRun = R"([^~<>=|&$%",^?']*)";
// Matches one decimal octet from 0 to 255 without leading zeros; IpAddress repeats it as three
// octets with dots, then a fourth.
constexpr const char* Octet = "(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])";

// The constant names a message text registered in RegisterTexts.
TResult Refuse(const char* constant)
{
    return {TVerdict::Refuse, QString::fromLatin1(constant)};
}
} // namespace

QString MaskPattern(TKind kind, int tag)
{
    switch (kind)
    {
    case TKind::HexIdentifier:
        return QString("[0-9A-Fa-f]{0,%1}").arg(tag);
    case TKind::SiaId:
        return "[0-9A-Fa-f]{0,6}";
    case TKind::SimPin:
        return "[0-9]{4}";
    case TKind::AppidPin:
        return "[A-Za-z0-9]{4,8}";
    case TKind::AesKey:
        return ReservedRun;
    case TKind::EmailAddress:
        return "[A-Za-z0-9._%+-]+@[A-Za-z0-9._%+-]+\\.[A-Za-z]{2,64}";
    case TKind::IpAddress:
        return QString("(%1\\.){3}%1").arg(Octet);
    }
    return {};
}

// anchoredPattern makes the mask match only the whole entry, so a valid prefix such as "12" for
// SimPin is still flagged.
bool MaskFlagged(TKind kind, const QString& value, int tag)
{
    if (value.isEmpty())
        return false;
    const QRegularExpression mask(QRegularExpression::anchoredPattern(MaskPattern(kind, tag)));
    return !mask.match(value).hasMatch();
}

TResult Validate(TKind kind, const QString& value, int tag)
{
    const bool flagged = MaskFlagged(kind, value, tag);
    switch (kind)
    {
    // With tag 3, "AB" is refused as too short, "ABC" passes, and "" passes.
    case TKind::HexIdentifier:
        // A short identifier, or characters the mask would not have taken (a value shown from a
        // file), is refused; an empty one leaves the identifier unset.
        return !value.isEmpty() && (value.size() < tag || flagged) ? Refuse("InvalidIdentifier") : TResult{};
    case TKind::SiaId:
        // Only the length is checked here; the mask already keeps non-hexadecimal characters out
        // while typing.
        return value.size() > 6 ? Refuse("InvalidIdentifier") : TResult{};
    case TKind::SimPin:
        return flagged ? Refuse("InvalidPin") : TResult{};
    case TKind::AppidPin:
        // An empty PIN is refused even though MaskFlagged never flags an empty entry.
        return flagged || value.isEmpty() ? Refuse("RegistrationPinCodeRequired") : TResult{};
    case TKind::AesKey: {
        static const QRegularExpression hex32(QRegularExpression::anchoredPattern("[0-9A-Fa-f]{32}"));
        // Up to 16 characters of any kind pass; anything longer must be exactly 32 hexadecimal
        // digits, so 17 to 31 characters or a non-hex 32-character key are refused.
        return value.size() <= 16 || hex32.match(value).hasMatch() ? TResult{} : Refuse("InvalidAesKey");
    }
    case TKind::EmailAddress:
        return flagged ? Refuse("InvalidEmailAddress") : TResult{};
    case TKind::IpAddress:
        // Only a warning, with no refusal.
        return flagged ? TResult{TVerdict::Warn, "WrongModuleIpWarning"} : TResult{};
    }
    return {};
}

TMaskValidator::TMaskValidator(TKind kind, int tag, QObject* parent)
    : QRegularExpressionValidator(QRegularExpression(MaskPattern(kind, tag)), parent),
      m_Upper(kind == TKind::HexIdentifier || kind == TKind::SiaId)
{
}

QValidator::State TMaskValidator::validate(QString& input, int& pos) const
{
    // The entry is upper-cased before matching, so the mask sees and stores the capitalised text.
    if (m_Upper)
        input = input.toUpper();
    return QRegularExpressionValidator::validate(input, pos);
}

void RegisterTexts()
{
    TLanguageManager::Instance().RegisterConstants({
        {"InvalidPin", "A megadott PIN érvénytelen!"},
        {"RegistrationPinCodeRequired", "A regisztrációs PIN megadása kötelező.Hossza legalább 4, maximum 8 karakter. "
                                        "Kérem ellenőrizze, majd próbálja újra!"},
        {"InvalidAesKey", "Az AES kulcs maximum 16 karakter lehet, vagy 32 karakteres hexa."},
        {"InvalidEmailAddress", "A megadott e-mail cím helytelen! Kérem ellenőrizze, majd próbálja újra!"},
        {"WrongModuleIpWarning", "A megadott IP-cím helytelen. Kérem ellenőrizze, majd próbálja újra!"},
        {"ArmModeWarningK4IN3", "IN3 események nem következnek be."},
        {"ArmModeWarningK4IN4", "IN4 események nem következnek be."},
        {"ArmModeWarningK4IN3IN4", "IN3 és IN4 események nem következnek be."},
        {"ArmModeWarningK6IN5", "IN5 események nem következnek be."},
        {"ArmModeWarningK6IN6", "IN6 események nem következnek be."},
        {"ArmModeWarningK6IN5IN6", "IN5 és IN6 események nem következnek be."},
    });
}

TArmModeQuestion ArmModeQuestion(int inputs, int mode, const std::function<bool(int input)>& hasInEvent)
{
    TArmModeQuestion question;
    // Mode 3 arms on the last but one input; modes 1 to 3 use the last input.
    if (mode == 3 && hasInEvent(inputs - 1))
        question.Inputs.append(inputs - 1);
    if (mode >= 1 && mode <= 3 && hasInEvent(inputs))
        question.Inputs.append(inputs);
    if (question.Inputs.isEmpty())
        return question;
    // For inputs 4, mode 3 and events on both inputs, the constant is "ArmModeWarningK4IN3IN4".
    // For inputs 6 and mode 1 it is "ArmModeWarningK6IN6".
    question.Constant = QString("ArmModeWarningK%1").arg(inputs);
    for (int input : question.Inputs)
        question.Constant += QString("IN%1").arg(input);
    return question;
}

QStringList DefaultNtpServers()
{
    return {"0.pool.ntp.org", "1.pool.ntp.org"};
}

QStringList NtpServersFromSetting(const QString& text)
{
    QStringList servers;
    // For " a.org, ,b.org,a.org" the blank part trims to empty and the repeated name is skipped,
    // giving {a.org, b.org}.
    for (const QString& part : text.split(',', Qt::SkipEmptyParts))
        servers = WithNtpServer(servers, part.trimmed());
    // A setting that names no server, including an empty one, falls back to the defaults.
    return servers.isEmpty() ? DefaultNtpServers() : servers;
}

QStringList WithNtpServer(QStringList servers, const QString& text)
{
    if (!text.isEmpty() && !servers.contains(text))
        servers.append(text);
    return servers;
}
} // namespace FieldValidators
