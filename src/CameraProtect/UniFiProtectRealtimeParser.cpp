#include "CameraProtect/UniFiProtectRealtimeParser.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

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

std::optional<QByteArray> actionPayload(QByteArrayView message)
{
    const qsizetype n = message.size();
    if (n < kHeaderSize)
        return std::nullopt;
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(message[i]); };
    if (byte(0) != 1 || byte(1) != 1 || byte(2) > 1)
        return std::nullopt;
    const quint64 size = (quint64(byte(4)) << 24) | (quint64(byte(5)) << 16) | (quint64(byte(6)) << 8) | quint64(byte(7));
    if (size == 0 || quint64(n) < size + kHeaderSize)
        return std::nullopt;
    const QByteArrayView payload = message.sliced(kHeaderSize, qsizetype(size));
    if (byte(2) == 1)
        return inflated(payload);
    return payload.toByteArray();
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
