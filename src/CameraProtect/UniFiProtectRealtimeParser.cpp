#include "CameraProtect/UniFiProtectRealtimeParser.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <zlib.h>

namespace orlentis::UniFiProtectRealtimeParser {

namespace {

constexpr qsizetype kHeaderSize = 8;

std::optional<QByteArray> inflated(QByteArrayView compressed)
{
    z_stream stream{};
    // 15 + 32: a zlib or gzip header, detected from the data.
    if (inflateInit2(&stream, 15 + 32) != Z_OK)
        return std::nullopt;
    QByteArray output;
    char buffer[16384];
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END)
            break;
        output.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
        if (output.size() > kMaximumInflatedPayload) {
            status = Z_MEM_ERROR;
            break;
        }
        if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0)
            break; // truncated input
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END || output.isEmpty())
        return std::nullopt;
    return output;
}

} // namespace

namespace {

// One frame at `offset`: type (1 action, 2 data), format (1 JSON), flag 0 (plain) or 1 (deflated),
// one unread byte, a big-endian size of at least 1 that fits the message. `next` gets the offset
// after it.
std::optional<QByteArray> framePayload(QByteArrayView message, qsizetype offset, int type, qsizetype* next)
{
    const qsizetype n = message.size();
    if (n - offset < kHeaderSize)
        return std::nullopt;
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(message[offset + i]); };
    if (byte(0) != type || byte(1) != 1 || byte(2) > 1)
        return std::nullopt;
    const quint64 size = (quint64(byte(4)) << 24) | (quint64(byte(5)) << 16) | (quint64(byte(6)) << 8) | quint64(byte(7));
    if (size == 0 || quint64(n - offset) < size + kHeaderSize)
        return std::nullopt;
    if (next)
        *next = offset + kHeaderSize + qsizetype(size);
    const QByteArrayView payload = message.sliced(offset + kHeaderSize, qsizetype(size));
    if (byte(2) == 1)
        return inflated(payload);
    return payload.toByteArray();
}

std::optional<QJsonObject> jsonObject(const std::optional<QByteArray>& payload)
{
    if (!payload)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(*payload);
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

} // namespace

std::optional<QByteArray> actionPayload(QByteArrayView message)
{
    return framePayload(message, 0, 1, nullptr);
}

std::optional<QByteArray> eventMessage(QByteArrayView message)
{
    qsizetype dataOffset = 0;
    const auto action = jsonObject(framePayload(message, 0, 1, &dataOffset));
    if (!action || action->value(QStringLiteral("modelKey")).toString() != QStringLiteral("event"))
        return std::nullopt;
    const QString word = action->value(QStringLiteral("action")).toString();
    const QJsonValue id = action->value(QStringLiteral("id"));
    if ((word != QStringLiteral("add") && word != QStringLiteral("update")) || !id.isString() || id.toString().isEmpty())
        return std::nullopt;
    auto item = jsonObject(framePayload(message, dataOffset, 2, nullptr));
    if (!item)
        return std::nullopt;
    item->insert(QStringLiteral("id"), id);
    // The updates socket names the camera where the integration feed names the device.
    if (const QJsonValue camera = item->value(QStringLiteral("camera")); camera.isString() && !item->contains(QStringLiteral("device")))
        item->insert(QStringLiteral("device"), camera);
    item->remove(QStringLiteral("camera"));
    const QJsonObject envelope{{QStringLiteral("type"), word}, {QStringLiteral("item"), *item}};
    return QJsonDocument(envelope).toJson(QJsonDocument::Compact);
}

QJsonObject deviceFields(const QJsonObject& camera)
{
    // What a camera's record in the integration feed and in the console's own updates both name;
    // the rest of an update (statistics, uptime, last motion) changes every few seconds.
    static const QStringList shared = {
        QStringLiteral("activePatrolSlot"), QStringLiteral("hdrType"), QStringLiteral("isMicEnabled"),
        QStringLiteral("lcdMessage"), QStringLiteral("ledSettings"), QStringLiteral("mac"),
        QStringLiteral("micVolume"), QStringLiteral("name"), QStringLiteral("osdSettings"),
        QStringLiteral("smartDetectSettings"), QStringLiteral("state"), QStringLiteral("videoMode"),
    };
    QJsonObject kept;
    for (const QString& key : shared) {
        if (const auto found = camera.constFind(key); found != camera.constEnd())
            kept.insert(key, *found);
    }
    return kept;
}

std::optional<QByteArray> deviceMessage(QByteArrayView message)
{
    qsizetype dataOffset = 0;
    const auto action = jsonObject(framePayload(message, 0, 1, &dataOffset));
    if (!action || action->value(QStringLiteral("modelKey")).toString() != QStringLiteral("camera"))
        return std::nullopt;
    QString word = action->value(QStringLiteral("action")).toString();
    const QJsonValue id = action->value(QStringLiteral("id"));
    if (!id.isString() || id.toString().isEmpty())
        return std::nullopt;
    if (word == QStringLiteral("delete"))
        word = QStringLiteral("remove");
    QJsonObject item;
    if (word == QStringLiteral("add") || word == QStringLiteral("update")) {
        const auto data = jsonObject(framePayload(message, dataOffset, 2, nullptr));
        if (!data)
            return std::nullopt;
        item = deviceFields(*data);
        if (item.isEmpty())
            return std::nullopt;
    } else if (word != QStringLiteral("remove")) {
        return std::nullopt;
    }
    item.insert(QStringLiteral("id"), id);
    item.insert(QStringLiteral("modelKey"), QStringLiteral("camera"));
    const QJsonObject envelope{{QStringLiteral("type"), word}, {QStringLiteral("item"), item}};
    return QJsonDocument(envelope).toJson(QJsonDocument::Compact);
}

std::optional<QString> configurationAction(QByteArrayView message)
{
    const auto payload = actionPayload(message);
    if (!payload)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(*payload);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue action = object.value(QStringLiteral("action"));
    const QJsonValue modelKey = object.value(QStringLiteral("modelKey"));
    if (!action.isString() || !modelKey.isString())
        return std::nullopt;
    if (modelKey.toString() != QStringLiteral("camera") && modelKey.toString() != QStringLiteral("nvr"))
        return std::nullopt;
    const QString word = action.toString();
    if (word == QStringLiteral("add") || word == QStringLiteral("update") || word == QStringLiteral("remove")
        || word == QStringLiteral("delete"))
        return word;
    return std::nullopt;
}

bool isConfigurationChange(QByteArrayView message)
{
    return configurationAction(message).has_value();
}

} // namespace orlentis::UniFiProtectRealtimeParser
