#include "CameraONVIF/OnvifEventValues.h"

#include "CameraONVIF/OnvifNamespace.h"

#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <set>
#include <cmath>
#include <limits>

namespace orlentis {

namespace {

QString trimmedXmlSpace(const QString& text)
{
    const auto isSpace = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    qsizetype begin = 0, end = text.size();
    while (begin < end && isSpace(text[begin]))
        ++begin;
    while (end > begin && isSpace(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

template <typename Float>
std::optional<Float> number(const QString& text)
{
    // The patterns below admit only ASCII; from_chars takes no "+" and reads in the C locale.
    QByteArray bytes = text.toLatin1();
    if (bytes.startsWith('+'))
        bytes.remove(0, 1);
    Float value = 0;
    const auto [end, ec] = std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), value);
    if (end != bytes.constData() + bytes.size() || (ec != std::errc() && ec != std::errc::result_out_of_range))
        return std::nullopt;
    if (ec == std::errc::result_out_of_range || !std::isfinite(value))
        return std::nullopt;
    return value;
}

struct IntegerRange {
    const char16_t* name;
    double minimum;
    double maximum;
};

constexpr double kSafeInteger = 9007199254740991.0;

constexpr IntegerRange kIntegerTypes[] = {
    {u"integer", -kSafeInteger, kSafeInteger},
    {u"long", -kSafeInteger, kSafeInteger},
    {u"nonNegativeInteger", 0, kSafeInteger},
    {u"positiveInteger", 1, kSafeInteger},
    {u"nonPositiveInteger", -kSafeInteger, 0},
    {u"negativeInteger", -kSafeInteger, -1},
    {u"unsignedLong", 0, kSafeInteger},
    {u"int", -2147483648.0, 2147483647.0},
    {u"short", -32768, 32767},
    {u"byte", -128, 127},
    {u"unsignedInt", 0, 4294967295.0},
    {u"unsignedShort", 0, 65535},
    {u"unsignedByte", 0, 255},
};

} // namespace

std::optional<EventValue> typedValue(const QString& text, const QString& xsdType)
{
    if (!xsdType.startsWith(kXmlSchemaTypePrefix))
        return std::nullopt;
    const QStringView type = QStringView(xsdType).mid(kXmlSchemaTypePrefix.size());
    const QString value = trimmedXmlSpace(text);

    if (type == u"boolean") {
        if (value == u"true" || value == u"1")
            return EventValue(true);
        if (value == u"false" || value == u"0")
            return EventValue(false);
        return std::nullopt;
    }
    for (const IntegerRange& range : kIntegerTypes) {
        if (type != QStringView(range.name))
            continue;
        static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
        if (!pattern.match(value).hasMatch())
            return std::nullopt;
        const auto x = number<double>(value);
        // The bounds also carry the sign rules: a positive integer starts at 1, a negative one ends at -1.
        if (!x || *x < range.minimum || *x > range.maximum)
            return std::nullopt;
        return EventValue(*x);
    }
    static const QString decimal = QStringLiteral(R"(^[+-]?(?:[0-9]+(?:\.[0-9]*)?|\.[0-9]+))");
    if (type == u"decimal") {
        static const QRegularExpression pattern(decimal + QStringLiteral("$"));
        if (!pattern.match(value).hasMatch())
            return std::nullopt;
        const auto x = number<double>(value);
        return x ? std::optional(EventValue(*x)) : std::nullopt;
    }
    if (type == u"double" || type == u"float") {
        static const QRegularExpression pattern(decimal + QStringLiteral("(?:[eE][+-]?[0-9]+)?$"));
        if (!pattern.match(value).hasMatch())
            return std::nullopt;
        const auto x = number<double>(value);
        if (!x || (type == u"float" && !number<float>(value)))
            return std::nullopt;
        return EventValue(*x);
    }
    return std::nullopt;
}

namespace {

const QString kTopicNamespace = QString::fromLatin1(OnvifNamespace::kTopics);

bool everyLevelInTopicNamespace(const OnvifEventNotification& notification)
{
    return std::all_of(notification.topicPath.begin(), notification.topicPath.end(),
                       [](const OnvifTopicPathElement& element) { return element.namespaceURI == kTopicNamespace; });
}

enum class SourceGroup { videoSource, videoSourceConfiguration, videoAnalyticsConfiguration };

std::optional<SourceGroup> sourceGroup(const QString& name)
{
    if (name == u"VideoSource" || name == u"VideoSourceToken" || name == u"SourceToken")
        return SourceGroup::videoSource;
    if (name == u"VideoSourceConfigurationToken" || name == u"VideoSourceConfiguration")
        return SourceGroup::videoSourceConfiguration;
    if (name == u"VideoAnalyticsConfigurationToken" || name == u"VideoAnalyticsConfiguration")
        return SourceGroup::videoAnalyticsConfiguration;
    return std::nullopt;
}

const std::optional<QString>& profileField(const OnvifProfile& profile, SourceGroup group)
{
    switch (group) {
    case SourceGroup::videoSource:
        return profile.videoSourceToken;
    case SourceGroup::videoSourceConfiguration:
        return profile.videoSourceConfigurationToken;
    case SourceGroup::videoAnalyticsConfiguration:
        break;
    }
    return profile.videoAnalyticsConfigurationToken;
}

const OnvifProfile* profileOf(const OnvifEventCameraBinding& binding, const QList<OnvifProfile>& profiles)
{
    if (!binding.profileToken)
        return profiles.isEmpty() ? nullptr : &profiles.first();
    for (const OnvifProfile& profile : profiles) {
        if (profile.token == *binding.profileToken)
            return &profile;
    }
    return nullptr;
}

} // namespace

bool isDeviceWideTopic(const OnvifEventNotification& notification)
{
    static const QStringList topics{
        QStringLiteral("Monitoring/ProcessorUsage"),
        QStringLiteral("Monitoring/LinkStatus"),
        QStringLiteral("Monitoring/UploadStatus"),
        QStringLiteral("Monitoring/BatteryCapacity"),
        QStringLiteral("Monitoring/EnvironmentalConditions/RelativeHumidity"),
        QStringLiteral("Monitoring/EnvironmentalConditions/Temperature"),
        QStringLiteral("Monitoring/OperatingTime/LastReset"),
        QStringLiteral("Monitoring/OperatingTime/LastReboot"),
        QStringLiteral("Monitoring/OperatingTime/LastClockSynchronization"),
        QStringLiteral("Device/HardwareFailure/FanFailure"),
        QStringLiteral("Device/HardwareFailure/PowerSupplyFailure"),
        QStringLiteral("Device/HardwareFailure/StorageFailure"),
        QStringLiteral("Device/HardwareFailure/TemperatureCritical"),
    };
    if (!everyLevelInTopicNamespace(notification))
        return false;
    for (const OnvifEventItem& item : notification.source) {
        if (sourceGroup(item.name) == SourceGroup::videoAnalyticsConfiguration)
            return false;
    }
    return topics.contains(notification.topic);
}

std::vector<QUuid> boundCameraIDs(const std::vector<OnvifEventItem>& source,
                                  const std::vector<OnvifEventCameraBinding>& bindings,
                                  const QList<OnvifProfile>& profiles, bool deviceWide)
{
    std::vector<QUuid> out;
    bool hasRelevant = false;
    std::vector<bool> matching(bindings.size(), true);
    for (const OnvifEventItem& item : source) {
        const auto group = sourceGroup(item.name);
        if (!group)
            continue;
        hasRelevant = true;
        if (!item.simpleValue)
            return {};
        for (size_t i = 0; i < bindings.size(); ++i) {
            const OnvifProfile* profile = profileOf(bindings[i], profiles);
            const auto& field = profile ? profileField(*profile, *group) : std::optional<QString>();
            if (!field || *field != *item.simpleValue)
                matching[i] = false;
        }
    }
    if (!hasRelevant) {
        if (deviceWide) {
            for (const OnvifEventCameraBinding& binding : bindings) {
                if (binding.allowDeviceWideEvents)
                    out.push_back(binding.cameraID);
            }
        }
        return out;
    }
    std::set<QUuid> unique;
    for (size_t i = 0; i < bindings.size(); ++i) {
        if (matching[i])
            unique.insert(bindings[i].cameraID);
    }
    out.assign(unique.begin(), unique.end());
    std::sort(out.begin(), out.end(), [](const QUuid& a, const QUuid& b) {
        return a.toString(QUuid::WithoutBraces).toUpper() < b.toString(QUuid::WithoutBraces).toUpper();
    });
    return out;
}

std::vector<OnvifEventItem> routingSourceItems(const OnvifEventNotification& notification)
{
    std::vector<OnvifEventItem> items = notification.source;
    if (!everyLevelInTopicNamespace(notification) || !notification.topic.startsWith(u"VideoSource/"))
        return items;
    // Only in place of the usual names: an item that uses one of them says it already.
    if (std::any_of(items.cbegin(), items.cend(), [](const OnvifEventItem& item) { return sourceGroup(item.name).has_value(); }))
        return items;
    for (OnvifEventItem& item : items) {
        if (item.name == u"Source")
            item.name = QStringLiteral("VideoSourceToken");
    }
    return items;
}

std::optional<bool> propertyState(const OnvifEventNotification& notification,
                                  const std::optional<EventTypeDescriptor>& descriptor)
{
    const QString& topic = notification.topic;
    const bool wellKnown = everyLevelInTopicNamespace(notification)
                           && (topic.endsWith(u"CellMotionDetector/Motion") || topic.endsWith(u"VideoSource/MotionAlarm")
                               || topic.endsWith(u"TamperDetector/Tamper") || topic.endsWith(u"VideoSource/Tamper")
                               || topic.startsWith(u"Device/HardwareFailure/"));
    QStringList values;
    if (wellKnown) {
        static const QStringList stateNames{QStringLiteral("IsMotion"), QStringLiteral("State"),
                                            QStringLiteral("IsTamper"), QStringLiteral("Failed"),
                                            QStringLiteral("Critical")};
        for (const OnvifEventItem& item : notification.data) {
            if (stateNames.contains(item.name) && item.simpleValue)
                values.append(*item.simpleValue);
        }
    } else {
        if (!descriptor || descriptor->isProperty == false || !notification.operation)
            return std::nullopt;
        const QString boolean = kXmlSchemaTypePrefix.toString() + QStringLiteral("boolean");
        for (const OnvifEventItem& item : notification.data) {
            const auto type = descriptor->fieldTypes.find(QStringLiteral("native.data.") + item.name);
            if (type != descriptor->fieldTypes.end() && type->second == boolean && item.simpleValue)
                values.append(*item.simpleValue);
        }
    }
    if (values.size() != 1)
        return std::nullopt;
    const QString value = values.first().toLower();
    if (value == u"true" || value == u"1")
        return true;
    if (value == u"false" || value == u"0")
        return false;
    return std::nullopt;
}

QStringList licensePlateTexts(const EventValue& value)
{
    QStringList out;
    if (const auto* array = value.array()) {
        for (const EventValue& element : *array)
            out += licensePlateTexts(element);
        return out;
    }
    const auto* object = value.object();
    if (!object)
        return out;
    const auto name = value[QStringLiteral("name")];
    const auto ns = value[QStringLiteral("namespace")];
    const auto text = value[QStringLiteral("text")];
    const QString* nameText = name ? name->string() : nullptr;
    const QString* nsText = ns ? ns->string() : nullptr;
    const QString* textText = text ? text->string() : nullptr;
    if (nameText && (*nameText == u"LicensePlate" || *nameText == u"PlateNumber") && nsText
        && *nsText == QString::fromLatin1(OnvifNamespace::kSchema) && textText && !textText->isEmpty())
        return {*textText};
    if (const auto children = value[QStringLiteral("children")])
        out += licensePlateTexts(*children);
    return out;
}

std::optional<QString> licensePlate(const OnvifEventNotification& notification)
{
    if (!notification.topic.contains(u"plate", Qt::CaseInsensitive))
        return std::nullopt;
    QStringList direct;
    for (const OnvifEventItem& item : notification.data) {
        if ((item.name == u"PlateNumber" || item.name == u"LicensePlate" || item.name == u"LicensePlateNumber")
            && item.simpleValue)
            direct.append(*item.simpleValue);
    }
    if (direct.size() == 1)
        return direct.first();
    QStringList found;
    for (const OnvifEventItem& item : notification.data)
        found += licensePlateTexts(item.value);
    if (found.size() == 1)
        return found.first();
    return std::nullopt;
}

EventValue sectionValue(const std::vector<OnvifEventItem>& items, const QString& section,
                        const EventTypeDescriptor& descriptor)
{
    std::map<QString, EventValue::Array> groups;
    for (const OnvifEventItem& item : items) {
        EventValue value = item.value;
        if (item.simpleValue) {
            const auto type = descriptor.fieldTypes.find(QStringLiteral("native.") + section + u'.' + item.name);
            if (type != descriptor.fieldTypes.end()) {
                if (auto typed = typedValue(*item.simpleValue, type->second))
                    value = std::move(*typed);
            }
        }
        groups[item.name].push_back(std::move(value));
    }
    EventValue::Object out;
    for (auto& [name, values] : groups)
        out[name] = values.size() == 1 ? std::move(values.front()) : EventValue(std::move(values));
    return EventValue(std::move(out));
}

} // namespace orlentis
