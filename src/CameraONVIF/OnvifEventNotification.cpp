#include "CameraONVIF/OnvifEventNotification.h"

#include "CameraONVIF/OnvifNamespace.h"
#include "Models/EventIdentity.h"
#include "NimbraCore/Json.h"
#include "NimbraCore/ServiceDate.h"

#include <QRegularExpression>

#include <algorithm>

namespace orlentis {

namespace {

const QString kBaseNotification = QString::fromLatin1(OnvifNamespace::kBaseNotification);
const QString kSchema = QString::fromLatin1(OnvifNamespace::kSchema);

bool isName(QStringView piece)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^[\p{L}_][\p{L}\p{N}\p{M}_.-]*$)"));
    return pattern.match(piece).hasMatch();
}

const OnvifEventNode* firstChildInNamespace(const OnvifEventNode& node, QStringView localName, const QString& namespaceURI)
{
    for (const OnvifEventNode& child : node.children) {
        if (child.name == localName && child.namespaceURI == namespaceURI)
            return &child;
    }
    return nullptr;
}

std::optional<QString> attribute(const OnvifEventNode& node, const QString& name)
{
    const auto found = node.attributes.find(name);
    return found == node.attributes.end() ? std::nullopt : std::optional(found->second);
}

QString trimmedSpace(const QString& text)
{
    return text.trimmed();
}

QStringList fingerprints(const std::vector<OnvifEventItem>& items)
{
    QStringList out;
    out.reserve(qsizetype(items.size()));
    for (const OnvifEventItem& item : items)
        out.append(itemFingerprint(item.name, item.value));
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

std::expected<std::vector<OnvifEventItem>, OnvifEventError> OnvifEventItem::items(const OnvifEventNode* element)
{
    std::vector<OnvifEventItem> out;
    if (!element)
        return out;
    out.reserve(element->children.size());
    for (const OnvifEventNode& child : element->children) {
        auto item = make(child);
        if (!item)
            return std::unexpected(item.error());
        out.push_back(std::move(*item));
    }
    return out;
}

std::expected<OnvifEventItem, OnvifEventError> OnvifEventItem::make(const OnvifEventNode& node)
{
    const auto written = attribute(node, QStringLiteral("Name"));
    if (!written)
        return std::unexpected(OnvifEventError::invalidXML);
    OnvifEventItem item;
    item.name = *written;
    QStringView rest(*written);
    while (rest.startsWith(u':'))
        rest = rest.mid(1);
    if (const qsizetype colon = rest.indexOf(u':'); colon >= 0 && colon + 1 < rest.size()) {
        const auto found = node.namespaces.find(rest.left(colon).toString());
        if (found == node.namespaces.end())
            return std::unexpected(OnvifEventError::invalidXML);
        item.name = u'{' + found->second + u'}' + rest.mid(colon + 1).toString();
    }
    const auto value = attribute(node, QStringLiteral("Value"));
    if (node.name == u"SimpleItem" && node.namespaceURI == kSchema && value) {
        item.value = EventValue(*value);
        item.simpleValue = *value;
    } else {
        EventValue::Array values;
        values.reserve(node.children.size());
        for (const OnvifEventNode& child : node.children)
            values.push_back(child.eventValue());
        item.value = EventValue(std::move(values));
    }
    return item;
}

std::expected<OnvifEventNotification, OnvifEventError> OnvifEventNotification::make(const OnvifEventNode& node)
{
    const OnvifEventNode* topic = firstChildInNamespace(node, u"Topic", kBaseNotification);
    if (!topic)
        return std::unexpected(OnvifEventError::invalidXML);
    const OnvifEventNode* wrapper = firstChildInNamespace(node, u"Message", kBaseNotification);
    if (!wrapper)
        return std::unexpected(OnvifEventError::invalidXML);
    const OnvifEventNode* message = firstChildInNamespace(*wrapper, u"Message", kSchema);
    if (!message)
        return std::unexpected(OnvifEventError::invalidXML);

    OnvifEventNotification notification;
    auto path = parseTopicPath(topic->text, topic->namespaces);
    if (!path)
        return std::unexpected(path.error());
    notification.topicPath = std::move(*path);
    notification.typeID = eventTypeID(notification.topicPath);
    QStringList names;
    for (const OnvifTopicPathElement& element : notification.topicPath)
        names.append(element.name);
    notification.topic = names.join(u'/');

    auto source = OnvifEventItem::items(firstChildInNamespace(*message, u"Source", kSchema));
    if (!source)
        return std::unexpected(source.error());
    auto keys = OnvifEventItem::items(firstChildInNamespace(*message, u"Key", kSchema));
    if (!keys)
        return std::unexpected(keys.error());
    auto data = OnvifEventItem::items(firstChildInNamespace(*message, u"Data", kSchema));
    if (!data)
        return std::unexpected(data.error());
    notification.source = std::move(*source);
    notification.keys = std::move(*keys);
    notification.data = std::move(*data);
    notification.operation = attribute(*message, QStringLiteral("PropertyOperation"));
    // A time without a zone would be read in some local zone: it counts as unreadable.
    notification.occurredAt = nimbra::ServiceDate::parse(attribute(*message, QStringLiteral("UtcTime")));
    notification.rawXML = node.xmlString({}, false);
    return notification;
}

QStringList OnvifEventNotification::sourceFingerprints() const
{
    return fingerprints(source);
}

QStringList OnvifEventNotification::keyFingerprints() const
{
    return fingerprints(keys);
}

std::expected<OnvifTopicPath, OnvifEventError> parseTopicPath(const QString& text,
                                                              const std::map<QString, QString>& namespaces)
{
    std::optional<QString> current;
    if (const auto found = namespaces.find(QString()); found != namespaces.end())
        current = found->second;
    const QString trimmed = trimmedSpace(text);
    if (trimmed.isEmpty())
        return std::unexpected(OnvifEventError::invalidTopic);
    OnvifTopicPath path;
    for (const QString& segment : trimmed.split(u'/')) {
        const QStringList pieces = segment.split(u':');
        if (pieces.size() > 2 || pieces.last().isEmpty())
            return std::unexpected(OnvifEventError::invalidTopic);
        for (const QString& piece : pieces) {
            if (!isName(piece))
                return std::unexpected(OnvifEventError::invalidTopic);
        }
        if (pieces.size() == 2) {
            const auto found = namespaces.find(pieces.first());
            current = found == namespaces.end() ? std::nullopt : std::optional(found->second);
        }
        if (!current || current->isEmpty())
            return std::unexpected(OnvifEventError::invalidTopic);
        path.push_back({*current, pieces.last()});
    }
    return path;
}

QString eventTypeID(const OnvifTopicPath& topicPath)
{
    QStringList parts{QStringLiteral("onvif"), QStringLiteral("topic"), QStringLiteral("1")};
    for (const OnvifTopicPathElement& element : topicPath)
        parts << element.namespaceURI << element.name;
    return EventIdentity::make(parts);
}

std::optional<QString> resolveQualifiedName(const QString& name, const std::map<QString, QString>& namespaces,
                                            bool useDefaultNamespace)
{
    const QStringList pieces = name.split(u':');
    if (pieces.size() > 2)
        return std::nullopt;
    for (const QString& piece : pieces) {
        if (!isName(piece))
            return std::nullopt;
    }
    if (pieces.size() == 2) {
        const auto found = namespaces.find(pieces.first());
        if (found == namespaces.end())
            return std::nullopt;
        return u'{' + found->second + u'}' + pieces.last();
    }
    if (useDefaultNamespace) {
        const auto found = namespaces.find(QString());
        if (found != namespaces.end() && !found->second.isEmpty())
            return u'{' + found->second + u'}' + name;
    }
    return name;
}

std::vector<EventTypeDescriptor> eventTypeDescriptors(const OnvifEventNode& element, const OnvifTopicPath& parentPath)
{
    QString effective = element.namespaceURI;
    if (effective.isEmpty() && !parentPath.empty())
        effective = parentPath.back().namespaceURI;
    OnvifTopicPath path = parentPath;
    path.push_back({effective, element.name});

    const OnvifEventNode* description = firstChildInNamespace(element, u"MessageDescription", kSchema);
    bool isTopic = description != nullptr;
    for (const auto& [name, value] : element.attributes) {
        const QStringList pieces = name.split(u':', Qt::SkipEmptyParts);
        if (!pieces.isEmpty() && pieces.last() == u"topic" && (value == u"true" || value == u"1"))
            isTopic = true;
    }

    std::vector<EventTypeDescriptor> out;
    if (isTopic && !effective.isEmpty()) {
        EventTypeDescriptor descriptor;
        descriptor.id = eventTypeID(path);
        QStringList names;
        for (const OnvifTopicPathElement& level : path)
            names.append(level.name);
        descriptor.title = names.join(u'/');
        descriptor.provider = CameraEventProvider::onvif;
        descriptor.isAdvertised = true;
        if (description) {
            if (const auto isProperty = attribute(*description, QStringLiteral("IsProperty")))
                descriptor.isProperty = *isProperty == u"true" || *isProperty == u"1";
            for (const OnvifEventNode& section : description->children) {
                for (const OnvifEventNode& item : section.children) {
                    const auto name = attribute(item, QStringLiteral("Name"));
                    const auto type = attribute(item, QStringLiteral("Type"));
                    if (!name || !type)
                        continue;
                    std::map<QString, QString> withoutDefault = item.namespaces;
                    withoutDefault.erase(QString());
                    const QString fieldName = resolveQualifiedName(*name, withoutDefault, false).value_or(*name);
                    const QString fieldType = resolveQualifiedName(trimmedSpace(*type), item.namespaces, true)
                                                  .value_or(QStringLiteral("unresolved:") + *type);
                    descriptor.fieldTypes[QStringLiteral("native.") + section.name.toLower() + u'.' + fieldName] =
                        fieldType;
                }
            }
        }
        out.push_back(std::move(descriptor));
    }
    for (const OnvifEventNode& child : element.children) {
        if (child.namespaceURI == kSchema)
            continue;
        auto below = eventTypeDescriptors(child, path);
        std::move(below.begin(), below.end(), std::back_inserter(out));
    }
    return out;
}

QString itemFingerprint(const QString& name, const EventValue& value)
{
    QString json;
    if (const auto tree = value.toJson()) {
        if (const auto bytes = nimbra::json::write(*tree, nimbra::json::WriteOptions{.sortKeys = true, .escapeSlashes = true}))
            json = QString::fromUtf8(*bytes);
    }
    return EventIdentity::make({name, json});
}

} // namespace orlentis
