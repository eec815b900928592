#include "RTPDepacketizing/RtcpPacketParser.h"
#include "RTPDepacketizing/RtpPacket.h"

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

} // namespace

TEST(RtpPacketTests, readsTheFixedHeader)
{
    const QByteArray data = hex("806000010000001000000" "02A");
    const auto packet = RtpPacket::parse(data);
    ASSERT_TRUE(packet);
    EXPECT_FALSE(packet->marker);
    EXPECT_EQ(packet->payloadType, 96);
    EXPECT_EQ(packet->sequenceNumber, 1);
    EXPECT_EQ(packet->timestamp, 16u);
    EXPECT_EQ(packet->ssrc, 42u);
    EXPECT_TRUE(packet->payload.isEmpty());

    const QByteArray markedData = hex("80E0FFFF" "FFFFFFFE" "DEADBEEF" "0102"); // the payload views it
    const auto marked = RtpPacket::parse(markedData);
    ASSERT_TRUE(marked);
    EXPECT_TRUE(marked->marker);
    EXPECT_EQ(marked->payloadType, 96);
    EXPECT_EQ(marked->sequenceNumber, 65535);
    EXPECT_EQ(marked->timestamp, 0xFFFFFFFEu);
    EXPECT_EQ(marked->ssrc, 0xDEADBEEFu);
    EXPECT_EQ(marked->payload.toByteArray(), hex("0102"));
}

TEST(RtpPacketTests, findsThePayloadOrRefusesInconsistentLengths)
{
    const QByteArray fixed = hex("0060000100000010" "0000002A");
    const auto withFirstByte = [&](char first, const QByteArray& rest) {
        QByteArray data = fixed + rest;
        data[0] = first;
        return data;
    };
    const struct {
        const char* name;
        QByteArray data;
        std::optional<QByteArray> payload; // absent: no packet
    } cases[] = {
        {"11 bytes", hex("8060000100000010000000"), std::nullopt},
        {"version 1", withFirstByte(char(0x40), {}), std::nullopt},
        {"version 3", withFirstByte(char(0xC0), {}), std::nullopt},
        {"15 CSRCs in 72 bytes", withFirstByte(char(0x8F), QByteArray(60, 1) + hex("AB")), hex("AB")},
        {"15 CSRCs in 71 bytes", withFirstByte(char(0x8F), QByteArray(59, 1)), std::nullopt},
        {"extension of one word", withFirstByte(char(0x90), hex("BEDE0001" "11223344" "5566")), hex("5566")},
        {"extension header cut", withFirstByte(char(0x90), hex("BEDE00")), std::nullopt},
        {"extension longer than the packet", withFirstByte(char(0x90), hex("BEDE0002" "11223344")), std::nullopt},
        {"padding count 0", withFirstByte(char(0xA0), hex("0102030400")), std::nullopt},
        {"padding of 4 in 10 bytes", withFirstByte(char(0xA0), hex("01020304050600000004")), hex("010203040506")},
        {"padding filling the payload", withFirstByte(char(0xA0), hex("0000000005")), QByteArray()},
        {"padding beyond the payload", withFirstByte(char(0xA0), hex("000006")), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto packet = RtpPacket::parse(c.data);
        ASSERT_EQ(packet.has_value(), c.payload.has_value()) << c.name;
        if (packet) {
            EXPECT_EQ(packet->payload.toByteArray(), *c.payload) << c.name;
        }
    }
}

TEST(RtcpPacketParserTests, collectsSenderReportsUntilAPacketIsMalformed)
{
    const QByteArray receiverReport = hex("81C90007" "11111111" "22222222" "00000000" "00000000" "00000000" "00000000"
                                          "00000000");
    const QByteArray senderReport = hex("80C80006" "CAFEBABE" "E5D4C3B2" "80000000" "0001E240" "00000064" "00003E80");
    const RtcpSenderReport expected{0xCAFEBABE, {0xE5D4C3B2, 0x80000000}, 0x1E240, 100, 16000};
    QByteArray wrongVersion = receiverReport;
    wrongVersion[0] = char(0x41);
    const QByteArray shortReport = hex("80C80001" "CAFEBABE");
    const QByteArray overlong = hex("80CA0009" "CAFEBABE" "01020304");

    const struct {
        const char* name;
        QByteArray data;
        std::vector<RtcpSenderReport> reports;
    } cases[] = {
        {"receiver report then sender report", receiverReport + senderReport, {expected}},
        {"first packet of version 1", wrongVersion + senderReport, {}},
        {"sender report with a 4-byte body", shortReport + senderReport, {expected}},
        {"second packet runs past the data", senderReport + overlong + senderReport, {expected}},
        {"three bytes", hex("80C800"), {}},
        {"two reports", senderReport + senderReport, {expected, expected}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RtcpPacketParser::senderReports(c.data), c.reports) << c.name;
}

TEST(RtcpPacketParserTests, convertsNtpTimestampsToNanoseconds)
{
    EXPECT_EQ(RtcpNtpTimestamp(0, 0x80000000).time(), (MediaTime{500'000'000, 1'000'000'000}));
    EXPECT_EQ(RtcpNtpTimestamp(0xFFFFFFFF, 0xFFFFFFFF).time(),
              (MediaTime{0xFFFFFFFFll * 1'000'000'000 + 999'999'999, 1'000'000'000}));
    EXPECT_TRUE(RtcpNtpTimestamp().isZero());
    EXPECT_FALSE((RtcpSenderReport{1, {0, 0}, 5, 0, 0}.hasUsableTiming()));
}
