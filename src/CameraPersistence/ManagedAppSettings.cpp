#include "CameraPersistence/ManagedAppSettings.h"

#include "NimbraCore/UnicodeText.h"
#include "NimbraCore/UrlComponents.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace orlentis {

QString rawValue(ManagedDeviceRole role)
{
    return role == ManagedDeviceRole::admin ? QStringLiteral("admin") : QStringLiteral("viewer");
}

std::optional<ManagedDeviceRole> managedDeviceRoleFromRawValue(QStringView text)
{
    if (text == u"viewer")
        return ManagedDeviceRole::viewer;
    if (text == u"admin")
        return ManagedDeviceRole::admin;
    return std::nullopt;
}

QString ManagedAppSettings::openingName() const
{
    const QString group = nimbra::trimmedText(autoStartGroup);
    return group.isEmpty() ? nimbra::trimmedText(room) : group;
}

namespace {

template <typename T>
struct Field {
    enum class State { value, absent, invalid };
    State state = State::absent;
    T value{};
};

Field<QString> textField(const QJsonObject& dictionary, const QString& key)
{
    if (!dictionary.contains(key))
        return {};
    const QJsonValue value = dictionary.value(key);
    if (!value.isString() || ManagedSettingsInterpreter::containsVariable(value.toString()))
        return {Field<QString>::State::invalid, {}};
    return {Field<QString>::State::value, value.toString()};
}

Field<bool> boolField(const QJsonObject& dictionary, const QString& key)
{
    if (!dictionary.contains(key))
        return {};
    const QJsonValue value = dictionary.value(key);
    if (!value.isBool())
        return {Field<bool>::State::invalid, false};
    return {Field<bool>::State::value, value.toBool()};
}

bool hasWhiteSpace(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

bool isAsciiAlphanumeric(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
    });
}

QString describe(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("bool:true") : QStringLiteral("bool:false");
    case QJsonValue::String: return QStringLiteral("string:") + value.toString();
    case QJsonValue::Null: return QStringLiteral("other:null");
    case QJsonValue::Double: return QStringLiteral("other:number");
    case QJsonValue::Array: return QStringLiteral("other:array");
    case QJsonValue::Object: return QStringLiteral("other:object");
    case QJsonValue::Undefined: break;
    }
    return QStringLiteral("other:undefined");
}

} // namespace

const QSet<QString>& ManagedSettingsInterpreter::acceptedKeys()
{
    static const QSet<QString> keys{
        QStringLiteral("EnrollmentToken"), QStringLiteral("ConfigurationURL"), QStringLiteral("Room"),
        QStringLiteral("AutoStartGroup"),  QStringLiteral("SerialNumber"),     QStringLiteral("DeviceName"),
        QStringLiteral("Role"),            QStringLiteral("AudioEnabled"),     QStringLiteral("PTZEnabled"),
        QStringLiteral("CaptureEnabled"),  QStringLiteral("AutomationEnabled"), QStringLiteral("CrashReportsEnabled")};
    return keys;
}

bool ManagedSettingsInterpreter::containsVariable(QStringView text)
{
    static const QRegularExpression variable(QStringLiteral("\\$[A-Za-z_][A-Za-z0-9_]*"));
    if (!variable.isValid())
        return text.contains(u'$');
    return variable.match(text).hasMatch();
}

std::optional<QString> ManagedSettingsInterpreter::acceptedConfigurationURL(QStringView text)
{
    const QString trimmed = nimbra::trimmedText(text);
    if (trimmed.isEmpty())
        return std::nullopt;
    const auto url = nimbra::UrlComponents::parse(trimmed);
    if (!url || !url->scheme || url->scheme->toLower() != u"https")
        return std::nullopt;
    if (!url->percentEncodedHost || url->percentEncodedHost->isEmpty())
        return std::nullopt;
    if (url->percentEncodedUser || url->percentEncodedPassword || url->percentEncodedFragment)
        return std::nullopt;
    return url->toString();
}

ManagedSettingsRead ManagedSettingsInterpreter::read(const std::optional<QJsonObject>& dictionary)
{
    if (!dictionary)
        return ManagedSettingsRead::absent();
    const QJsonObject& d = *dictionary;
    const auto token = textField(d, QStringLiteral("EnrollmentToken"));
    const auto url = textField(d, QStringLiteral("ConfigurationURL"));
    const auto room = textField(d, QStringLiteral("Room"));
    const auto group = textField(d, QStringLiteral("AutoStartGroup"));
    const auto serial = textField(d, QStringLiteral("SerialNumber"));
    const auto deviceName = textField(d, QStringLiteral("DeviceName"));
    const auto role = textField(d, QStringLiteral("Role"));
    const Field<bool> switches[] = {boolField(d, QStringLiteral("AudioEnabled")),
                                    boolField(d, QStringLiteral("PTZEnabled")),
                                    boolField(d, QStringLiteral("CaptureEnabled")),
                                    boolField(d, QStringLiteral("AutomationEnabled")),
                                    boolField(d, QStringLiteral("CrashReportsEnabled"))};
    using S = Field<QString>::State;
    for (const auto* field : {&token, &url, &room, &group, &serial, &deviceName, &role}) {
        if (field->state == S::invalid)
            return ManagedSettingsRead::invalid();
    }
    for (const auto& field : switches) {
        if (field.state == Field<bool>::State::invalid)
            return ManagedSettingsRead::invalid();
    }

    ManagedAppSettings settings;
    if (token.state == S::value) {
        const QString trimmed = nimbra::trimmedText(token.value);
        const qsizetype characters = nimbra::graphemeCount(trimmed);
        if (characters < 1 || characters > 200 || trimmed.contains(u'$') || hasWhiteSpace(trimmed))
            return ManagedSettingsRead::invalid();
        settings.enrollmentToken = trimmed;
    }
    if (serial.state == S::value) {
        const QString trimmed = nimbra::trimmedText(serial.value);
        if (trimmed.isEmpty() || trimmed.size() > 32 || !isAsciiAlphanumeric(trimmed))
            return ManagedSettingsRead::invalid();
        settings.serialNumber = trimmed;
    }
    if (url.state == S::value) {
        settings.configurationURL = acceptedConfigurationURL(url.value);
        if (!settings.configurationURL && !nimbra::isBlankText(url.value))
            return ManagedSettingsRead::invalid();
    }
    bool* policy[] = {&settings.policy.audioEnabled, &settings.policy.ptzEnabled, &settings.policy.captureEnabled,
                      &settings.policy.automationEnabled, &settings.policy.crashReportsEnabled};
    const ManagedDevicePolicy defaults = ManagedDevicePolicy::managedDefault();
    const bool defaultValues[] = {defaults.audioEnabled, defaults.ptzEnabled, defaults.captureEnabled,
                                  defaults.automationEnabled, defaults.crashReportsEnabled};
    for (int i = 0; i < 5; ++i)
        *policy[i] = switches[i].state == Field<bool>::State::value ? switches[i].value : defaultValues[i];
    settings.role = role.state == S::value && role.value == u"admin" ? ManagedDeviceRole::admin
                                                                      : ManagedDeviceRole::viewer;
    settings.room = room.state == S::value ? nimbra::trimmedText(room.value) : QString();
    settings.autoStartGroup = group.state == S::value ? nimbra::trimmedText(group.value) : QString();
    if (deviceName.state == S::value)
        settings.deviceName = nimbra::truncatedToGraphemes(nimbra::trimmedText(deviceName.value), 60);
    return ManagedSettingsRead::accepted(std::move(settings));
}

QString ManagedSettingsInterpreter::normalized(const std::optional<QJsonObject>& dictionary)
{
    if (!dictionary)
        return QStringLiteral("absent");
    QStringList keys(acceptedKeys().begin(), acceptedKeys().end());
    std::sort(keys.begin(), keys.end());
    QStringList lines;
    for (const QString& key : keys) {
        if (dictionary->contains(key))
            lines.append(key + QLatin1Char('=') + describe(dictionary->value(key)));
    }
    return lines.join(QLatin1Char('\n'));
}

QString ManagedSettingsInterpreter::normalizedDigest(const std::optional<QJsonObject>& dictionary)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(normalized(dictionary).toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace orlentis
