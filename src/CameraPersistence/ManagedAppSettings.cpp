#include "CameraPersistence/ManagedAppSettings.h"

#include "NimbraCore/UnicodeText.h"
#include "NimbraCore/UrlComponents.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <utility>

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
    QString rule; // invalid only
};

QString quoted(const QString& key) { return u'"' + key + u'"'; }

Field<QString> textField(const QJsonObject& dictionary, const QString& key)
{
    if (!dictionary.contains(key))
        return {};
    const QJsonValue value = dictionary.value(key);
    if (!value.isString())
        return {Field<QString>::State::invalid, {}, quoted(key) + QStringLiteral(" must be text in double quotes.")};
    if (ManagedSettingsInterpreter::containsVariable(value.toString()))
        return {Field<QString>::State::invalid, {},
                quoted(key)
                    + QStringLiteral(" holds a placeholder such as $ROOM or $SERIALNUMBER, which nothing replaces on "
                                     "Linux: write the value itself.")};
    return {Field<QString>::State::value, value.toString(), {}};
}

Field<bool> boolField(const QJsonObject& dictionary, const QString& key)
{
    if (!dictionary.contains(key))
        return {};
    const QJsonValue value = dictionary.value(key);
    if (!value.isBool())
        return {Field<bool>::State::invalid, false, quoted(key) + QStringLiteral(" must be true or false, without quotes.")};
    return {Field<bool>::State::value, value.toBool(), {}};
}

ManagedSettingsRead refused(const QString& key, const QString& rule)
{
    return ManagedSettingsRead::invalid(ManagedSettingsRefusal{key, rule});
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

QString ManagedSettingsRefusal::sentence(const QString& path) const
{
    return path + QStringLiteral(" was refused: ") + rule;
}

const QList<ManagedSettingsKeyRule>& ManagedSettingsInterpreter::keyRules()
{
    const auto feature = [](const char* what) {
        return QStringLiteral("optional: true or false, without quotes, for %1; off when the key is left out.")
            .arg(QLatin1String(what));
    };
    static const QList<ManagedSettingsKeyRule> rules{
        {QStringLiteral("ConfigurationURL"),
         QStringLiteral("the https address where the configuration document (orlentis-configuration.json) is "
                        "hosted, with a host and no user name or fragment.")},
        {QStringLiteral("EnrollmentToken"),
         QStringLiteral("the organization's enrollment token as the export wrote it: 1 to 200 characters, with no "
                        "spaces and no \"$\".")},
        {QStringLiteral("Room"),
         QStringLiteral("the name of the camera group this computer plays, as the configuration names it (letter "
                        "case and surrounding spaces do not matter).")},
        {QStringLiteral("AutoStartGroup"),
         QStringLiteral("optional: the name of a camera group to play instead of the one \"Room\" names.")},
        {QStringLiteral("SerialNumber"),
         QStringLiteral("optional: 1 to 32 ASCII letters and digits (no hyphens or spaces) that the organization "
                        "knows this computer by. The app compares it with nothing on this computer and only reports "
                        "it; leave the key out when there is none.")},
        {QStringLiteral("DeviceName"),
         QStringLiteral("optional: the name this computer is shown by in the organization, up to 60 characters.")},
        {QStringLiteral("Role"),
         QStringLiteral("optional: \"viewer\" (when left out) makes this computer a room display; \"admin\" keeps the "
                        "normal windows under the same restrictions.")},
        {QStringLiteral("AudioEnabled"), feature("live audio")},
        {QStringLiteral("PTZEnabled"), feature("pan, tilt and zoom")},
        {QStringLiteral("CaptureEnabled"), feature("saving snapshots and recordings")},
        {QStringLiteral("AutomationEnabled"), feature("automation")},
        {QStringLiteral("CrashReportsEnabled"), feature("sending crash reports")},
    };
    return rules;
}

QString ManagedSettingsInterpreter::keyRule(const QString& key)
{
    for (const auto& rule : keyRules()) {
        if (rule.key == key)
            return rule.holds;
    }
    return {};
}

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
    const std::pair<const Field<QString>*, const char*> texts[] = {
        {&token, "EnrollmentToken"}, {&url, "ConfigurationURL"}, {&room, "Room"},     {&group, "AutoStartGroup"},
        {&serial, "SerialNumber"},   {&deviceName, "DeviceName"}, {&role, "Role"}};
    for (const auto& [field, key] : texts) {
        if (field->state == S::invalid)
            return refused(QString::fromLatin1(key), field->rule);
    }
    const char* switchKeys[] = {"AudioEnabled", "PTZEnabled", "CaptureEnabled", "AutomationEnabled", "CrashReportsEnabled"};
    for (int i = 0; i < 5; ++i) {
        if (switches[i].state == Field<bool>::State::invalid)
            return refused(QString::fromLatin1(switchKeys[i]), switches[i].rule);
    }

    ManagedAppSettings settings;
    if (token.state == S::value) {
        const QString trimmed = nimbra::trimmedText(token.value);
        const qsizetype characters = nimbra::graphemeCount(trimmed);
        if (characters < 1 || characters > 200 || trimmed.contains(u'$') || hasWhiteSpace(trimmed))
            return refused(QStringLiteral("EnrollmentToken"),
                           QStringLiteral("\"EnrollmentToken\" must be the enrollment token as the export wrote it: 1 to "
                                          "200 characters, with no spaces and no \"$\"."));
        settings.enrollmentToken = trimmed;
    }
    if (serial.state == S::value) {
        const QString trimmed = nimbra::trimmedText(serial.value);
        if (trimmed.isEmpty() || trimmed.size() > 32 || !isAsciiAlphanumeric(trimmed))
            return refused(QStringLiteral("SerialNumber"),
                           QStringLiteral("\"SerialNumber\" must be 1 to 32 ASCII letters and digits, with no hyphens, "
                                          "spaces or other characters. The app compares it with nothing on this "
                                          "computer; leave the key out when there is none."));
        settings.serialNumber = trimmed;
    }
    if (url.state == S::value) {
        settings.configurationURL = acceptedConfigurationURL(url.value);
        if (!settings.configurationURL && !nimbra::isBlankText(url.value))
            return refused(QStringLiteral("ConfigurationURL"),
                           QStringLiteral("\"ConfigurationURL\" must be the https address of the configuration "
                                          "document, with a host and no user name or fragment."));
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
