/*
 * Tests the JSON messages exchanged with the cloud service without any network traffic. Request
 * objects are built from their constructor arguments and serialised with ToJsonString(), and the
 * exact text is compared so that member order and escaping are checked. Response objects are built
 * straight from raw JSON text, and the tests check how they read each field: strings, numbers and
 * null given in place of the expected types, non-object input, and device lists holding stray
 * elements. One test also needs a Python interpreter to read the request JSON back independently.
 */
#include "cloud/TAuthenticationRequest.h"
#include "cloud/TAuthenticationResponse.h"
#include "cloud/TClientRequest.h"
#include "cloud/TClientResponse.h"
#include "cloud/TGetDeviceListRequest.h"
#include "cloud/TGetDeviceListResponse.h"
#include "cloud/TGetKandrosIdentifierRequest.h"
#include "cloud/TGetKandrosIdentifierResponse.h"
#include "support/ExternalTool.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace
{
// Request bodies are objects of string members in the service's order.
TEST(QorNextRequestTest, BodiesHaveTheirMembersInOrder)
{
    struct TCase
    {
        QString body;
        const char* expected;
    };
    const TCase cases[] = {
        {TAuthenticationRequest("Acme", "joe", "pw").ToJsonString(),
         R"({"companyName":"Acme","userName":"joe","password":"pw"})"},
        {TClientRequest("S1").ToJsonString(), R"({"sessionId":"S1"})"},
        // The hash passed in is not sent: always one space.
        {TGetDeviceListRequest("S1", "abc").ToJsonString(), R"({"sessionId":"S1","hash":" "})"},
        {TGetKandrosIdentifierRequest("S1", "0100000012AB34").ToJsonString(),
         R"({"sessionId":"S1","deviceId":"0100000012AB34"})"},
    };
    // Comparing the whole string checks member order as well as the values.
    for (const TCase& c : cases)
        EXPECT_EQ(c.body, c.expected);
}

// Values with quotes, backslashes, control characters and non-ASCII letters make JSON that another
// reader (Python's) reads back to the same values.
TEST(QorNextRequestTest, HostileValuesSurviveAnotherReader)
{
    // The inputs hold quotes, a backslash and non-ASCII letters; a tab, a newline, the control
    // character U+0001 and "</script>"; and a password that tries to close its string and add a
    // second "password" member.
    const QString company = QString::fromUtf8("Kft \"Árvíztűrő\" \\ €");
    const QString user = QString("tab\there\nnew line") + QChar(1) + "</script>";
    const QString password = QString::fromUtf8("\",\"password\":\"injected");
    const QByteArray body = TAuthenticationRequest(company, user, password).ToJsonString().toUtf8();
    // The script prints the member count, then each value as hex-encoded UTF-8, so the comparison
    // is exact to the byte and does not depend on how the output is printed.
    const TToolResult python = RunPython("import json, sys\n"
                                         "values = json.loads(sys.stdin.buffer.read().decode('utf-8'))\n"
                                         "print(len(values))\n"
                                         "for key in ('companyName', 'userName', 'password'):\n"
                                         "    print(values[key].encode('utf-8').hex())\n",
                                         {}, body);
    ASSERT_TRUE(python.Ok()) << python.errors.toStdString();
    const QList<QByteArray> lines = python.output.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 4);
    // A count of 3 shows that the injected password text did not create an extra member.
    EXPECT_EQ(lines[0], "3");
    EXPECT_EQ(lines[1], company.toUtf8().toHex());
    EXPECT_EQ(lines[2], user.toUtf8().toHex());
    EXPECT_EQ(lines[3], password.toUtf8().toHex());
}

// "successful" is true only for the text true (literal or string); "errorMessage" loses its
// quotes; text that is not a JSON object leaves every field at its default.
TEST(QorNextResponseTest, SuccessAndMessage)
{
    struct TCase
    {
        const char* json;
        bool valid;
        bool successful;
        const char* message;
    };
    // A JSON null errorMessage is read as the text "null", and the number 42 as "42". A top-level
    // array, a truncated object, HTML and empty input are all invalid.
    const TCase cases[] = {
        {R"({"successful":true,"errorMessage":null})", true, true, "null"},
        {R"({"successful":"true"})", true, true, ""},
        {R"({"successful":"True"})", true, false, ""},
        {R"({"successful":1})", true, false, ""},
        {R"({"successful":false,"errorMessage":"User blocked"})", true, false, "User blocked"},
        {R"({"errorMessage":"say \"hi\""})", true, false, "say hi"},
        {R"({"errorMessage":42})", true, false, "42"},
        {R"([{"successful":true}])", false, false, ""},
        {R"({"successful":true)", false, false, ""},
        {"<html>502</html>", false, false, ""},
        {"", false, false, ""},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.json);
        const TClientResponse response(c.json);
        EXPECT_EQ(response.Valid(), c.valid);
        EXPECT_EQ(response.Successful(), c.successful);
        EXPECT_EQ(response.ErrorMessage(), c.message);
    }
    // SessionId is read from the same kind of object as the common fields.
    EXPECT_EQ(TAuthenticationResponse(R"({"successful":true,"sessionId":"abc-1"})").SessionId(), "abc-1");
}

TEST(QorNextResponseTest, DeviceFields)
{
    // Five array elements are given: the string element is not a device. The cases show that
    // "v2.1V" is read as "2.1", that a null firmwareVersion or the string "null" gives "", that
    // the number 12 gives "12", and that "True" is not true.
    const TGetDeviceListResponse response(R"({"successful":true,"hash":"h7","devices":[
        {"id":"010000001A2B3C","isBlocked":true,"isSuspended":"true","serialNumber":"SN 1",
         "firmwareVersion":"v2.1V","deviceType":"QUARL4 PRO"},
        "not a device",
        {"id":"02AABBCCDDEEFF","isBlocked":"True","firmwareVersion":null,"connectionInfos":"none"},
        {"firmwareVersion":"null"},
        {"firmwareVersion":12}]})");
    EXPECT_EQ(response.Hash(), "h7");
    // Four devices, because the string element is skipped.
    ASSERT_EQ(response.Devices().size(), 4u);
    const TDevice& first = response.Devices()[0];
    EXPECT_EQ(first.Id(), "010000001A2B3C");
    EXPECT_TRUE(first.IsBlocked());
    EXPECT_TRUE(first.IsSuspended());
    EXPECT_EQ(first.SerialNumber(), "SN 1");
    EXPECT_EQ(first.FirmwareVersion(), "2.1");
    EXPECT_EQ(first.DeviceType(), "QUARL4 PRO");
    // The first device has no connectionInfos member; the second has a string instead of an array,
    // and both give an empty list.
    EXPECT_TRUE(first.ConnectionInfos().empty());
    const TDevice& second = response.Devices()[1];
    EXPECT_FALSE(second.IsBlocked());
    EXPECT_FALSE(second.IsSuspended());
    EXPECT_EQ(second.FirmwareVersion(), "");
    EXPECT_TRUE(second.ConnectionInfos().empty());
    EXPECT_EQ(response.Devices()[2].FirmwareVersion(), "");
    EXPECT_EQ(response.Devices()[3].FirmwareVersion(), "12");
}

// Account numbers and ICC values are joined in list order; a value already contained in the text
// joined so far is left out.
TEST(QorNextResponseTest, JoinedConnectionValues)
{
    struct TCase
    {
        const char* infos;
        const char* accountNumbers;
        const char* iccs;
    };
    // In the second case "12" is already contained in "123" and "891" in "8912", so both are left
    // out. In the third, the number 12 is read as "12" and the string "12" that follows is a
    // duplicate. In the fourth, the empty values add nothing.
    const TCase cases[] = {
        {R"([{"accountNumber":"12","icc":"891"},{"accountNumber":"123","icc":"892"}])", "12,123", "891,892"},
        {R"([{"accountNumber":"123","icc":"8912"},{"accountNumber":"12","icc":"891"}])", "123", "8912"},
        {R"([{"accountNumber":12},{"accountNumber":"12"},{"accountNumber":"7"}])", "12,7", ""},
        {R"([{"accountNumber":"","icc":""},{"accountNumber":"5","icc":"6"}])", "5", "6"},
        {R"([])", "", ""},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.infos);
        // Each case becomes a response with one device whose connectionInfos member is the case's
        // text.
        const TGetDeviceListResponse response(QByteArray(R"({"devices":[{"connectionInfos":)") + c.infos + "}]}");
        ASSERT_EQ(response.Devices().size(), 1u);
        EXPECT_EQ(response.Devices()[0].AccountNumbers(), c.accountNumbers);
        EXPECT_EQ(response.Devices()[0].Iccs(), c.iccs);
    }
}

TEST(QorNextResponseTest, DeviceListIsNeverMissing)
{
    // A response without devices, with null, with an object instead of an array, or that is not
    // JSON at all still gives an empty list.
    const char* texts[] = {R"({"successful":true})", R"({"devices":null})", R"({"devices":{"id":"1"}})", "x"};
    for (const char* text : texts)
        EXPECT_TRUE(TGetDeviceListResponse(text).Devices().empty()) << text;
}

// "serverPort" must be a port written in decimal digits, as a number or a string.
TEST(QorNextResponseTest, ServerPort)
{
    struct TCase
    {
        const char* value; // JSON text of "serverPort"; null: the key is missing
        uint32_t port;
        bool conversionError;
    };
    // Leading zeros are accepted, so "00080" gives 80. A missing key gives 0 with no error. Zero,
    // a sign, a fraction, an empty string, null, an array, and values past 65535 are all errors.
    // 4294967297 truncated to 32 bits would be 1, so it checks that the range test sees the full
    // value.
    const TCase cases[] = {
        {"5010", 5010, false},   {R"("5010")", 5010, false},
        {"65535", 65535, false}, {R"("00080")", 80, false},
        {nullptr, 0, false},     {R"("50x")", 0, true},
        {R"("")", 0, true},      {"0", 0, true},
        {"65536", 0, true},      {"-1", 0, true},
        {"5010.5", 0, true},     {R"("+80")", 0, true},
        {"4294967297", 0, true}, {"null", 0, true},
        {"[80]", 0, true},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.value ? c.value : "missing");
        QByteArray json = R"({"successful":true,"kandrosId":"K-1","serverHostName":"relay.example")";
        if (c.value)
            json += QByteArray(R"(,"serverPort":)") + c.value;
        const TGetKandrosIdentifierResponse response(json + "}");
        EXPECT_EQ(response.ServerPort(), c.port);
        // A non-empty ConversionError is the only sign of failure, since the port is 0 both when
        // it is missing and when it is refused.
        EXPECT_EQ(!response.ConversionError().isEmpty(), c.conversionError);
        // A bad port does not stop the other fields from being read.
        EXPECT_EQ(response.KandrosId(), "K-1");
        EXPECT_EQ(response.ServerHostName(), "relay.example");
    }
}
} // namespace
