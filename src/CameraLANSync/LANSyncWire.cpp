#include "CameraLANSync/LANSyncWire.h"

#include "NimbraCore/JsonFieldReader.h"

#include <QJsonDocument>

#include <cmath>

namespace orlentis {

QString rawValue(LANSyncOutcome outcome)
{
    switch (outcome) {
    case LANSyncOutcome::accepted:
        return QStringLiteral("accepted");
    case LANSyncOutcome::declined:
        return QStringLiteral("declined");
    case LANSyncOutcome::busy:
        return QStringLiteral("busy");
    case LANSyncOutcome::incompatible:
        return QStringLiteral("incompatible");
    case LANSyncOutcome::failed:
        return QStringLiteral("failed");
    }
    return {};
}

std::optional<LANSyncOutcome> lanSyncOutcomeFromRawValue(QStringView text)
{
    for (const auto outcome : {LANSyncOutcome::accepted, LANSyncOutcome::declined, LANSyncOutcome::busy,
                               LANSyncOutcome::incompatible, LANSyncOutcome::failed})
        if (text == rawValue(outcome))
            return outcome;
    return std::nullopt;
}

namespace LANSyncWire {

namespace {

QByteArray encoded(const QJsonObject& object)
{
    // Only NaN or infinity fail to write, and no message holds a floating-point number.
    return nimbra::json::write(object).value_or(QByteArray());
}

std::optional<QJsonObject> parsed(QByteArrayView bytes)
{
    auto object = nimbra::json::parseObject(bytes);
    if (!object)
        return std::nullopt;
    return *object;
}

QString base64(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

// Standard, padded Base64; anything else is not a byte string.
std::optional<QByteArray> bytesFromBase64(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    const QByteArray text = value.toString().toLatin1();
    if (text.size() % 4 != 0)
        return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + std::int64_t(doe) - 719468;
}

void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = std::int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

} // namespace

QString isoDateText(nimbra::Date date)
{
    const std::int64_t seconds = std::int64_t(std::floor(date.secondsSince1970()));
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    std::int64_t year = 0;
    unsigned month = 0, day = 0;
    civilFromDays(days, year, month, day);
    return QString::asprintf("%04lld-%02u-%02uT%02lld:%02lld:%02lldZ", static_cast<long long>(year), month, day,
                             static_cast<long long>(rest / 3600), static_cast<long long>(rest / 60 % 60),
                             static_cast<long long>(rest % 60));
}

std::optional<nimbra::Date> isoDate(QStringView text)
{
    // Exactly YYYY-MM-DDTHH:MM:SSZ.
    static constexpr char kShape[] = "dddd-dd-ddTdd:dd:ddZ";
    if (text.size() != 20)
        return std::nullopt;
    for (qsizetype i = 0; i < 20; ++i) {
        const char16_t c = text[i].unicode();
        if (kShape[i] == 'd' ? (c < u'0' || c > u'9') : c != char16_t(kShape[i]))
            return std::nullopt;
    }
    const auto number = [&](qsizetype from, qsizetype count) {
        int value = 0;
        for (qsizetype i = from; i < from + count; ++i)
            value = value * 10 + (text[i].unicode() - u'0');
        return value;
    };
    const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1] || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (month == 2 && day == 29 && !leap)
        return std::nullopt;
    const std::int64_t seconds = daysFromCivil(year, unsigned(month), unsigned(day)) * 86400 + hour * 3600 + minute * 60 + second;
    return nimbra::Date::fromSecondsSince1970(double(seconds));
}

QByteArray Hello::encode() const
{
    QJsonObject object{{QStringLiteral("protocolVersion"), qint64(protocolVersion)},
                       {QStringLiteral("device"), device.toJson()}};
    if (publicKey)
        object.insert(QStringLiteral("publicKey"), base64(*publicKey));
    if (keyCommitment)
        object.insert(QStringLiteral("keyCommitment"), base64(*keyCommitment));
    return encoded(object);
}

std::expected<Hello, LANSyncError> Hello::decode(QByteArrayView bytes)
{
    const auto failure = std::unexpected(LANSyncError::malformed(QStringLiteral("Hello")));
    const auto object = parsed(bytes);
    if (!object)
        return failure;
    Hello hello;
    nimbra::json::FieldReader reader(*object);
    reader.required(u"protocolVersion", hello.protocolVersion);
    std::optional<LANSyncDevice> device;
    reader.optional(u"device", device);
    if (reader.error() || !device)
        return failure;
    hello.device = std::move(*device);
    for (const auto& [key, target] : {std::pair{u"publicKey", &hello.publicKey}, std::pair{u"keyCommitment", &hello.keyCommitment}}) {
        if (nimbra::json::isAbsent(*object, key))
            continue;
        *target = bytesFromBase64(object->value(key));
        if (!*target)
            return failure;
    }
    return hello;
}

QByteArray Reveal::encode() const
{
    return encoded({{QStringLiteral("publicKey"), base64(publicKey)}});
}

std::expected<Reveal, LANSyncError> Reveal::decode(QByteArrayView bytes)
{
    const auto object = parsed(bytes);
    const auto key = object ? bytesFromBase64(object->value(QStringLiteral("publicKey"))) : std::nullopt;
    if (!key)
        return std::unexpected(LANSyncError::malformed(QStringLiteral("Reveal")));
    return Reveal{*key};
}

QByteArray Ready::encode() const
{
    return encoded({{QStringLiteral("ready"), true}});
}

std::expected<Ready, LANSyncError> Ready::decode(QByteArrayView bytes)
{
    const auto object = parsed(bytes);
    if (!object || object->value(QStringLiteral("ready")) != QJsonValue(true))
        return std::unexpected(LANSyncError::malformed(QStringLiteral("Ready")));
    return Ready{};
}

QByteArray Offer::encode() const
{
    QJsonObject body = snapshot.toJson();
    body.insert(QStringLiteral("capturedAt"), isoDateText(snapshot.capturedAt));
    return encoded({{QStringLiteral("snapshot"), body}});
}

std::expected<Offer, LANSyncError> Offer::decode(QByteArrayView bytes)
{
    const auto failure = std::unexpected(LANSyncError::malformed(QStringLiteral("Offer")));
    const auto object = parsed(bytes);
    if (!object || !object->value(QStringLiteral("snapshot")).isObject())
        return failure;
    QJsonObject body = object->value(QStringLiteral("snapshot")).toObject();
    const QJsonValue captured = body.value(QStringLiteral("capturedAt"));
    const auto date = captured.isString() ? isoDate(captured.toString()) : std::nullopt;
    if (!date)
        return failure;
    // The store's own reader takes dates as seconds since 2001.
    body.insert(QStringLiteral("capturedAt"), nimbra::json::dateValue(*date));
    auto snapshot = SpaceConfigurationSnapshot::fromJson(body);
    if (!snapshot)
        return failure;
    return Offer{std::move(*snapshot)};
}

QByteArray Result::encode() const
{
    QJsonObject object{{QStringLiteral("outcome"), rawValue(outcome)}};
    if (message)
        object.insert(QStringLiteral("message"), *message);
    return encoded(object);
}

std::expected<Result, LANSyncError> Result::decode(QByteArrayView bytes)
{
    const auto object = parsed(bytes);
    if (!object)
        return std::unexpected(LANSyncError::malformed(QStringLiteral("Result")));
    Result result;
    nimbra::json::FieldReader reader(*object);
    reader.required(u"outcome", result.outcome, lanSyncOutcomeFromRawValue);
    reader.optional(u"message", result.message);
    if (reader.error())
        return std::unexpected(LANSyncError::malformed(QStringLiteral("Result")));
    return result;
}

} // namespace LANSyncWire

} // namespace orlentis
