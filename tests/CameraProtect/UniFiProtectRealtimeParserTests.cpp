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
