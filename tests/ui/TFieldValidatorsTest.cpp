/*
 * Table-driven tests for the FieldValidators functions. Validate is checked for the verdict and
 * message constant it returns for each field kind. TMaskValidator is checked for the typing state
 * it reports and for the case it rewrites. MaskFlagged, ArmModeQuestion and the NTP server list
 * helpers are checked too. Each table row is fed through the function under test, and failures are
 * labelled with the row's name, text or input count. RegisterTexts has to run before the language
 * manager is asked about the arm mode constants.
 */
#include "ui/widgets/TFieldValidators.h"

#include "platform/TLanguageManager.h"

#include <gtest/gtest.h>

namespace
{
using namespace FieldValidators;

// One Validate input with its expected result. Tag is passed through as Validate's third argument.
// For HexIdentifier it acts as the required digit count: with tag 3, "A1F" is accepted while "A1"
// and "A1F0" are refused; with tag 4, "A1F" is refused and "00FF" is accepted. Every other kind
// gets 0.
struct TCheckCase
{
    const char* Name;
    TKind Kind;
    QString Value;
    int Tag;
    TResult Expected;
};

// A value-initialised result, so an accepted entry must match the default verdict and the default
// constant.
const TResult Accepted{};
// Builds a refusal that carries the message constant the validator is expected to name.
TResult Refused(const char* constant)
{
    return {TVerdict::Refuse, constant};
}
} // namespace

// Each check on the entries that matter: accepted, refused with its text, or only warned about.
TEST(TFieldValidators, EntriesAreAcceptedRefusedOrWarned)
{
    // Sixteen characters including a blank and punctuation. It shows that a 16-character key is
    // accepted whatever its characters.
    const QString any16 = "a b~<>=|&$%,^?'x";
    // Thirty-two hexadecimal digits in mixed case. At this length every character must be
    // hexadecimal: one 'g' at position 10, or in last place, is refused, and so are 33 characters.
    const QString hex32 = "00112233445566778899aabbccddeeFF";
    // Empty entries are accepted for every kind except AppidPin, which refuses them. SimPin takes
    // exactly four digits, SiaId up to six characters, and AppidPin four to eight letters or
    // digits. A bad IP address only warns: 256 in a part, three parts or a leading zero all give
    // WrongModuleIpWarning.
    const TCheckCase cases[] = {
        {"DID empty", TKind::HexIdentifier, "", 3, Accepted},
        {"DID short", TKind::HexIdentifier, "A1", 3, Refused("InvalidIdentifier")},
        {"DID whole", TKind::HexIdentifier, "A1F", 3, Accepted},
        {"DID not hexadecimal", TKind::HexIdentifier, "XYZ", 3, Refused("InvalidIdentifier")},
        {"DID too long", TKind::HexIdentifier, "A1F0", 3, Refused("InvalidIdentifier")},
        {"user code short", TKind::HexIdentifier, "A1F", 4, Refused("InvalidIdentifier")},
        {"user code whole", TKind::HexIdentifier, "00FF", 4, Accepted},
        {"SIA id empty", TKind::SiaId, "", 0, Accepted},
        {"SIA id one", TKind::SiaId, "1", 0, Accepted},
        {"SIA id six", TKind::SiaId, "ABC123", 0, Accepted},
        {"SIA id seven", TKind::SiaId, "ABC1234", 0, Refused("InvalidIdentifier")},
        {"SIM PIN four", TKind::SimPin, "1234", 0, Accepted},
        {"SIM PIN three", TKind::SimPin, "123", 0, Refused("InvalidPin")},
        {"SIM PIN letters", TKind::SimPin, "12a4", 0, Refused("InvalidPin")},
        {"SIM PIN five", TKind::SimPin, "12345", 0, Refused("InvalidPin")},
        {"SIM PIN empty", TKind::SimPin, "", 0, Accepted},
        {"device PIN empty", TKind::AppidPin, "", 0, Refused("RegistrationPinCodeRequired")},
        {"device PIN three", TKind::AppidPin, "a1b", 0, Refused("RegistrationPinCodeRequired")},
        {"device PIN four", TKind::AppidPin, "a1b2", 0, Accepted},
        {"device PIN eight", TKind::AppidPin, "Abcd1234", 0, Accepted},
        {"device PIN nine", TKind::AppidPin, "Abcd12345", 0, Refused("RegistrationPinCodeRequired")},
        {"device PIN sign", TKind::AppidPin, "ab-12", 0, Refused("RegistrationPinCodeRequired")},
        {"AES empty", TKind::AesKey, "", 0, Accepted},
        {"AES 16 of any characters", TKind::AesKey, any16, 0, Accepted},
        {"AES 17", TKind::AesKey, "abcdefghijklmnopq", 0, Refused("InvalidAesKey")},
        {"AES 20", TKind::AesKey, "abcdefghijklmnopqrst", 0, Refused("InvalidAesKey")},
        {"AES 32 hexadecimal", TKind::AesKey, hex32, 0, Accepted},
        {"AES 32 with one g", TKind::AesKey, QString(hex32).replace(10, 1, "g"), 0, Refused("InvalidAesKey")},
        {"AES 32 with g last", TKind::AesKey, hex32.left(31) + "g", 0, Refused("InvalidAesKey")},
        {"AES 33", TKind::AesKey, hex32 + "0", 0, Refused("InvalidAesKey")},
        {"e-mail empty", TKind::EmailAddress, "", 0, Accepted},
        {"e-mail plain", TKind::EmailAddress, "kandros.user+1@mail.example.com", 0, Accepted},
        {"e-mail without at", TKind::EmailAddress, "example.com", 0, Refused("InvalidEmailAddress")},
        {"e-mail short top level", TKind::EmailAddress, "a@b.c", 0, Refused("InvalidEmailAddress")},
        {"e-mail digits top level", TKind::EmailAddress, "a@b.c1", 0, Refused("InvalidEmailAddress")},
        {"e-mail two at signs", TKind::EmailAddress, "a@b@c.hu", 0, Refused("InvalidEmailAddress")},
        {"e-mail blank", TKind::EmailAddress, "a b@c.hu", 0, Refused("InvalidEmailAddress")},
        {"IP empty", TKind::IpAddress, "", 0, Accepted},
        {"IP", TKind::IpAddress, "192.168.1.254", 0, Accepted},
        {"IP 256", TKind::IpAddress, "192.168.1.256", 0, {TVerdict::Warn, "WrongModuleIpWarning"}},
        {"IP three parts", TKind::IpAddress, "10.0.1", 0, {TVerdict::Warn, "WrongModuleIpWarning"}},
        {"IP leading zero", TKind::IpAddress, "10.0.01.1", 0, {TVerdict::Warn, "WrongModuleIpWarning"}},
    };
    for (const TCheckCase& c : cases)
    {
        const TResult result = Validate(c.Kind, c.Value, c.Tag);
        // The verdicts are cast to int so that a mismatch prints as a number; the constants go
        // through std::string for the same reason.
        EXPECT_EQ(static_cast<int>(result.Verdict), static_cast<int>(c.Expected.Verdict)) << c.Name;
        EXPECT_EQ(result.Constant.toStdString(), c.Expected.Constant.toStdString()) << c.Name;
    }
}

// The masks take what can still become a whole entry and nothing else; an entry left incomplete
// is flagged, an empty one never.
TEST(TFieldValidators, MasksLimitWhatCanBeTyped)
{
    // One typing step: the text so far, and the state the mask should report for it.
    struct TTyping
    {
        TKind Kind;
        int Tag;
        QString Typed;
        QValidator::State Expected;
    };
    const TTyping typings[] = {
        {TKind::HexIdentifier, 3, "a1", QValidator::Acceptable},
        {TKind::HexIdentifier, 3, "A1FF", QValidator::Invalid},
        {TKind::HexIdentifier, 3, "G", QValidator::Invalid},
        {TKind::SiaId, 0, "1234567", QValidator::Invalid},
        {TKind::SimPin, 0, "12", QValidator::Intermediate},
        {TKind::SimPin, 0, "12a", QValidator::Invalid},
        {TKind::AppidPin, 0, "ab", QValidator::Intermediate},
        {TKind::AppidPin, 0, "ab_", QValidator::Invalid},
        {TKind::AesKey, 0, "key'", QValidator::Invalid},
        {TKind::AesKey, 0, "key", QValidator::Acceptable},
        {TKind::EmailAddress, 0, "user@mail", QValidator::Intermediate},
        {TKind::EmailAddress, 0, "user mail", QValidator::Invalid},
        {TKind::IpAddress, 0, "10.0.", QValidator::Intermediate},
        {TKind::IpAddress, 0, "10.0.0.300", QValidator::Invalid},
    };
    for (const TTyping& t : typings)
    {
        TMaskValidator mask(t.Kind, t.Tag, nullptr);
        // validate takes the text by reference and may rewrite it, so it gets a copy and the table
        // row stays untouched.
        QString text = t.Typed;
        // The cursor sits at the end, as it would right after the last character is typed.
        int position = text.size();
        EXPECT_EQ(mask.validate(text, position), t.Expected) << t.Typed.toStdString();
    }
    // Hexadecimal identifiers are typed in capitals.
    TMaskValidator identifier(TKind::HexIdentifier, 3, nullptr);
    QString typed = "a1f";
    int position = 3;
    EXPECT_EQ(identifier.validate(typed, position), QValidator::Acceptable);
    // validate rewrote the lower-case input in place.
    EXPECT_EQ(typed.toStdString(), "A1F");

    // An Intermediate entry is flagged. An empty one is not flagged for any kind; tag 3 is passed
    // so that the HexIdentifier case has its digit count.
    EXPECT_TRUE(MaskFlagged(TKind::SimPin, "12"));
    EXPECT_TRUE(MaskFlagged(TKind::IpAddress, "10.0."));
    for (TKind kind : {TKind::HexIdentifier, TKind::SiaId, TKind::SimPin, TKind::AppidPin, TKind::AesKey,
                       TKind::EmailAddress, TKind::IpAddress})
        EXPECT_FALSE(MaskFlagged(kind, "", 3));
}

// The arm mode's question: which inputs lose their events for each input count and mode.
TEST(TFieldValidators, ArmModeQuestionNamesTheInputsConcerned)
{
    // Inputs is the input count, Mode is the arm mode, and WithEvents lists the inputs that have
    // events configured.
    struct TCase
    {
        int Inputs;
        int Mode;
        QList<int> WithEvents;
        TArmModeQuestion Expected;
    };
    // Mode 0 and mode 4 never ask. With 4 inputs, modes 1 and 2 concern input 4 only, and mode 3
    // concerns inputs 3 and 4; 6 inputs use 5 and 6 instead. A question names only the concerned
    // inputs that have events. For example, 4 inputs, mode 3, events on {3, 4} gives K4IN3IN4 with
    // {3, 4}, while mode 2 with events only on 3 asks nothing.
    const TCase cases[] = {
        {4, 0, {1, 2, 3, 4}, {}},
        {4, 4, {3, 4}, {}},
        {4, 1, {3, 4}, {"ArmModeWarningK4IN4", {4}}},
        {4, 2, {4}, {"ArmModeWarningK4IN4", {4}}},
        {4, 2, {3}, {}},
        {4, 3, {3}, {"ArmModeWarningK4IN3", {3}}},
        {4, 3, {4}, {"ArmModeWarningK4IN4", {4}}},
        {4, 3, {3, 4}, {"ArmModeWarningK4IN3IN4", {3, 4}}},
        {4, 3, {1, 2}, {}},
        {6, 0, {5, 6}, {}},
        {6, 1, {5, 6}, {"ArmModeWarningK6IN6", {6}}},
        {6, 3, {5}, {"ArmModeWarningK6IN5", {5}}},
        {6, 3, {6}, {"ArmModeWarningK6IN6", {6}}},
        {6, 3, {5, 6}, {"ArmModeWarningK6IN5IN6", {5, 6}}},
        {6, 3, {3, 4}, {}},
    };
    for (const TCase& c : cases)
    {
        // The predicate tells ArmModeQuestion whether an input has events. It captures the current
        // row by reference, which holds because it is used only within this iteration.
        const TArmModeQuestion question =
            ArmModeQuestion(c.Inputs, c.Mode, [&c](int input) { return c.WithEvents.contains(input); });
        EXPECT_EQ(question.Constant.toStdString(), c.Expected.Constant.toStdString())
            << c.Inputs << " inputs, mode " << c.Mode;
        EXPECT_EQ(question.Inputs, c.Expected.Inputs) << c.Inputs << " inputs, mode " << c.Mode;
    }
    // Every question has its built-in text.
    RegisterTexts();
    // Every constant a question can name must be registered, and one built-in text is compared
    // word for word.
    for (const char* name : {"ArmModeWarningK4IN3", "ArmModeWarningK4IN4", "ArmModeWarningK4IN3IN4",
                             "ArmModeWarningK6IN5", "ArmModeWarningK6IN6", "ArmModeWarningK6IN5IN6"})
        EXPECT_TRUE(TLanguageManager::Instance().HasConstant(name)) << name;
    EXPECT_EQ(LangText("ArmModeWarningK6IN6").toStdString(), "IN6 események nem következnek be.");
}

// The time-server lists start from the setting (or the two defaults) and grow by new names only.
TEST(TFieldValidators, NtpServerLists)
{
    const QStringList defaults = {"0.pool.ntp.org", "1.pool.ntp.org"};
    EXPECT_EQ(DefaultNtpServers(), defaults);
    // An empty setting, or one holding only blanks and commas, falls back to the two defaults.
    EXPECT_EQ(NtpServersFromSetting(""), defaults);
    EXPECT_EQ(NtpServersFromSetting(" , "), defaults);
    // Names are split at commas and trimmed; a repeated name is kept once, in the place where it
    // first appears.
    EXPECT_EQ(NtpServersFromSetting("time.example.hu, ntp.example.hu,time.example.hu"),
              (QStringList{"time.example.hu", "ntp.example.hu"}));
    // WithNtpServer appends only a name that is new and not empty; otherwise the list comes back
    // unchanged.
    EXPECT_EQ(WithNtpServer(defaults, "time.example.hu"),
              (QStringList{"0.pool.ntp.org", "1.pool.ntp.org", "time.example.hu"}));
    EXPECT_EQ(WithNtpServer(defaults, "1.pool.ntp.org"), defaults);
    EXPECT_EQ(WithNtpServer(defaults, ""), defaults);
}
