#include "OrlentisAccounts/DeploymentStatus.h"

#include "NimbraCore/UnicodeText.h"

#include <QJsonValue>
#include "NimbraCore/UnicodeText.h"

#include <cmath>

namespace orlentis {

namespace json = nimbra::json;

namespace {

bool isAsciiAlphanumeric(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}

// The identifier set the service admits: letters, digits, "_" and "-".
bool admissibleIdentifier(const std::optional<QString>& text, qsizetype maximum)
{
    if (!text || text->isEmpty())
        return true;
    if (text->size() > maximum)
        return false;
    return std::all_of(text->begin(), text->end(), [](QChar c) { return isAsciiAlphanumeric(c) || c == u'_' || c == u'-'; });
}

QJsonValue dateValue(const std::optional<nimbra::Date>& date)
{
    if (!date)
        return QJsonValue(QJsonValue::Null);
    const auto milliseconds = DeploymentStatus::milliseconds(*date);
    return milliseconds ? QJsonValue(qint64(*milliseconds)) : QJsonValue(QJsonValue::Null);
}

QString sentResult(const std::optional<QString>& code)
{
    if (!code || code->isEmpty())
        return QStringLiteral("unknown");
    const QString lower = code->toLower();
    const bool fits = lower.size() <= 40 && std::all_of(lower.begin(), lower.end(), [](QChar c) {
                          return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-';
                      });
    return fits ? lower : QStringLiteral("unknown");
}

QJsonValue sentFingerprint(const std::optional<QString>& fingerprint)
{
    if (!fingerprint || fingerprint->isEmpty() || fingerprint->size() > 64)
        return QJsonValue(QJsonValue::Null);
    const bool hex = std::all_of(fingerprint->begin(), fingerprint->end(),
                                 [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); });
    return hex ? QJsonValue(*fingerprint) : QJsonValue(QJsonValue::Null);
}

json::Decoded<std::optional<nimbra::Date>> readDate(const QJsonObject& object, QStringView key)
{
    const auto milliseconds = json::optionalDouble(object, key);
    if (!milliseconds)
        return std::unexpected(milliseconds.error());
    if (!*milliseconds)
        return std::optional<nimbra::Date>();
    return std::optional<nimbra::Date>(nimbra::Date::fromSecondsSince1970(**milliseconds / 1000));
}

// The first of two keys that is present; its type must then be right.
json::Decoded<std::optional<QString>> stringEitherKey(const QJsonObject& object, QStringView first, QStringView second)
{
    return json::isAbsent(object, first) ? json::optionalString(object, second) : json::optionalString(object, first);
}

json::Decoded<std::optional<std::int64_t>> intEitherKey(const QJsonObject& object, QStringView first, QStringView second)
{
    return json::isAbsent(object, first) ? json::optionalInt(object, second) : json::optionalInt(object, first);
}

qsizetype graphemeCount(const QString& text)
{
    return nimbra::graphemeCount(text);
}

} // namespace

QString DeploymentStatus::playbackText(Playback playback)
{
    switch (playback) {
    case Playback::playing: return QStringLiteral("playing");
    case Playback::degraded: return QStringLiteral("degraded");
    case Playback::stopped: return QStringLiteral("stopped");
    case Playback::unknown: break;
    }
    return QStringLiteral("unknown");
}

std::optional<DeploymentStatus::Playback> DeploymentStatus::playbackFromText(QStringView text)
{
    for (const Playback playback : {Playback::playing, Playback::degraded, Playback::stopped, Playback::unknown}) {
        if (text == playbackText(playback))
            return playback;
    }
    return std::nullopt;
}

std::optional<std::int64_t> DeploymentStatus::milliseconds(nimbra::Date date)
{
    const double value = std::round(date.secondsSince1970() * 1000.0);
    // 2^63 is exactly representable; anything from there on (or not finite) does not fit.
    if (!std::isfinite(value) || value >= 9223372036854775808.0 || value < -9223372036854775808.0)
        return std::nullopt;
    return static_cast<std::int64_t>(value);
}

std::optional<DeploymentStatus> DeploymentStatus::acceptedForCheckIn() const
{
    if (connectedCount < 0 || expectedCount < 0)
        return std::nullopt;
    if (!admissibleIdentifier(appliedFingerprint, 128) || !admissibleIdentifier(resultCode, 64))
        return std::nullopt;
    for (const auto& date : {lastFetchAttempt, lastSuccess, nextRenewal, lastApply}) {
        if (date && !milliseconds(*date))
            return std::nullopt;
    }
    const auto written = json::write(toJson());
    if (!written || written->size() > maximumBytes)
        return std::nullopt;
    return *this;
}

QJsonObject DeploymentStatus::toJson() const
{
    return {
        {QStringLiteral("schemaVersion"), schemaVersion},
        {QStringLiteral("statusVersion"), 1},
        {QStringLiteral("appliedFingerprint"), sentFingerprint(appliedFingerprint)},
        {QStringLiteral("lastFetchAttempt"), dateValue(lastFetchAttempt)},
        {QStringLiteral("lastSuccess"), dateValue(lastSuccess)},
        {QStringLiteral("result"), sentResult(resultCode)},
        {QStringLiteral("playback"), playbackText(playback)},
        {QStringLiteral("connected"), qint64(connectedCount)},
        {QStringLiteral("expected"), qint64(expectedCount)},
        {QStringLiteral("nextRenewal"), dateValue(nextRenewal)},
        {QStringLiteral("lastApply"), dateValue(lastApply)},
    };
}

json::Decoded<DeploymentStatus> DeploymentStatus::fromJson(const QJsonObject& object)
{
    const auto version = json::optionalInt(object, u"schemaVersion");
    if (!version)
        return std::unexpected(version.error());
    if (*version != std::optional<std::int64_t>(schemaVersion))
        return std::unexpected(json::DecodeError{QStringLiteral("schemaVersion"), QStringLiteral("unsupported deployment status")});

    DeploymentStatus status;
    const auto fingerprint = json::optionalString(object, u"appliedFingerprint");
    if (!fingerprint)
        return std::unexpected(fingerprint.error());
    status.appliedFingerprint = *fingerprint;
    for (const auto& [key, target] : {std::pair{u"lastFetchAttempt", &status.lastFetchAttempt}, std::pair{u"lastSuccess", &status.lastSuccess}}) {
        const auto date = readDate(object, key);
        if (!date)
            return std::unexpected(date.error());
        *target = *date;
    }
    const auto result = stringEitherKey(object, u"result", u"resultCode");
    if (!result)
        return std::unexpected(result.error());
    status.resultCode = *result;
    const auto playback = json::optionalString(object, u"playback");
    if (!playback)
        return std::unexpected(playback.error());
    if (*playback) {
        const auto known = playbackFromText(**playback);
        if (!known)
            return std::unexpected(json::invalidValue(u"playback"));
        status.playback = *known;
    }
    const auto connected = intEitherKey(object, u"connected", u"connectedCount");
    if (!connected)
        return std::unexpected(connected.error());
    status.connectedCount = connected->value_or(0);
    const auto expected = intEitherKey(object, u"expected", u"expectedCount");
    if (!expected)
        return std::unexpected(expected.error());
    status.expectedCount = expected->value_or(0);
    for (const auto& [key, target] : {std::pair{u"nextRenewal", &status.nextRenewal}, std::pair{u"lastApply", &status.lastApply}}) {
        const auto date = readDate(object, key);
        if (!date)
            return std::unexpected(date.error());
        *target = *date;
    }
    return status;
}

std::optional<QString> EnrollmentField::token(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = nimbra::trimmedText(*text);
    if (trimmed.isEmpty() || graphemeCount(trimmed) > maximumTokenLength || trimmed.contains(u'$'))
        return std::nullopt;
    for (const char32_t scalar : trimmed.toUcs4()) {
        if (QChar::isSpace(scalar))
            return std::nullopt;
    }
    return trimmed;
}

std::optional<QString> EnrollmentField::serialNumber(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = nimbra::trimmedText(*text);
    if (trimmed.isEmpty() || trimmed.size() > maximumSerialLength || !std::all_of(trimmed.begin(), trimmed.end(), isAsciiAlphanumeric))
        return std::nullopt;
    return trimmed;
}

} // namespace orlentis
