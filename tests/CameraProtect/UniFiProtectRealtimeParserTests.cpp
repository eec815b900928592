#include "CameraProtect/UniFiProtectRealtimeParser.h"

#include <gtest/gtest.h>

#include <zlib.h>

using namespace orlentis;

namespace {

QByteArray frame(QByteArray payload, char flag = 0, qint64 size = -1, char spare = 0)
{
    const quint32 length = size < 0 ? quint32(payload.size()) : quint32(size);
    QByteArray message;
    message.append(char(1)).append(char(1)).append(flag).append(spare);
    message.append(char(length >> 24)).append(char(length >> 16)).append(char(length >> 8)).append(char(length));
    return message + payload;
}

QByteArray deflated(const QByteArray& data)
{
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.constData()), uLong(data.size()));
    out.resize(qsizetype(size));
    return out;
}

} // namespace

TEST(UniFiProtectRealtimeParser, Frames)
{
    const QByteArray update = R"({"action":"update","modelKey":"camera","id":"x"})";
    struct Case {
        const char* name;
        QByteArray message;
        bool expected;
    };
    const Case cases[] = {
        {"camera update", frame(update), true},
        {"nvr delete", frame(R"({"action":"delete","modelKey":"nvr"})"), true},
        {"event", frame(R"({"action":"update","modelKey":"event"})"), false},
        {"capital", frame(R"({"action":"update","modelKey":"Camera"})"), false},
        {"no action", frame(R"({"modelKey":"camera"})"), false},
        {"numeric action", frame(R"({"action":1,"modelKey":"camera"})"), false},
        {"trailing space", frame(R"({"action":"add ","modelKey":"camera"})"), false},
        {"any spare byte", frame(update, 0, -1, char(0xEE)), true},
        {"further frame", frame(update) + frame("{}"), true},
        {"size zero", frame(update, 0, 0), false},
        {"size one too many", frame(update, 0, update.size() + 1), false},
        {"size 0xFFFFFFFF", frame(update, 0, 0xFFFFFFFFLL), false},
        {"header only", frame({}), false},
        {"short", QByteArray("\x01\x01\x00", 3), false},
        {"wrong type", QByteArray(1, char(2)) + frame(update).mid(1), false},
        {"deflated", frame(deflated(update), 1), true},
        {"deflated garbage", frame("not zlib", 1), false},
        {"flag 2", frame(update, 2), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UniFiProtectRealtimeParser::isConfigurationChange(c.message), c.expected) << c.name;
}

TEST(UniFiProtectRealtimeParser, InflationIsBounded)
{
    const QByteArray big = "{\"action\":\"update\",\"modelKey\":\"camera\",\"pad\":\"" + QByteArray(2 * 1024 * 1024, 'a') + "\"}";
    EXPECT_FALSE(UniFiProtectRealtimeParser::actionPayload(frame(deflated(big), 1)));
}

TEST(UniFiProtectRealtimeParser, EventPacketsReadAsEventsFeedMessages)
{
    const QByteArray action = R"({"action":"add","newUpdateId":"n","modelKey":"event","id":"e1"})";
    const QByteArray data = R"({"type":"smartDetectZone","camera":"cam1","start":1700000000000,"smartDetectTypes":["person"]})";
    const auto dataFrame = [](const QByteArray& payload, char flag = 0) {
        QByteArray made = frame(payload, flag);
        made[0] = char(2);
        return made;
    };
    const QByteArray expected =
        R"({"item":{"device":"cam1","id":"e1","smartDetectTypes":["person"],"start":1700000000000,"type":"smartDetectZone"},"type":"add"})";
    struct Case {
        const char* name;
        QByteArray message;
        std::optional<QByteArray> expected;
    };
    const Case cases[] = {
        {"plain", frame(action) + dataFrame(data), expected},
        // Every packet a console sends has both frames deflated.
        {"both deflated", frame(deflated(action), 1) + dataFrame(deflated(data), 1), expected},
        {"data deflated", frame(action) + dataFrame(deflated(data), 1), expected},
        {"update with only the end", frame(R"({"action":"update","modelKey":"event","id":"e1"})") + dataFrame(R"({"end":5})"),
         QByteArray(R"({"item":{"end":5,"id":"e1"},"type":"update"})")},
        {"camera packet", frame(R"({"action":"update","modelKey":"camera","id":"cam1"})") + dataFrame(data), std::nullopt},
        {"remove", frame(R"({"action":"remove","modelKey":"event","id":"e1"})") + dataFrame(data), std::nullopt},
        {"no id", frame(R"({"action":"add","modelKey":"event"})") + dataFrame(data), std::nullopt},
        {"no data frame", frame(action), std::nullopt},
        {"data frame typed as action", frame(action) + frame(data), std::nullopt},
        {"data not an object", frame(action) + dataFrame("[1]"), std::nullopt},
        {"truncated data", frame(action) + dataFrame(data).chopped(3), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UniFiProtectRealtimeParser::eventMessage(c.message), c.expected) << c.name;
}
