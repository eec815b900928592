#pragma once

#include "CameraONVIF/OnvifEventError.h"
#include "CameraONVIF/OnvifEventNode.h"
#include "Models/EventTypeDescriptor.h"
#include "Models/EventValue.h"
#include "NimbraCore/Date.h"

#include <QString>
#include <QStringList>

#include <expected>
#include <map>
#include <optional>
#include <vector>

namespace orlentis {

// One level of a resolved topic.
struct OnvifTopicPathElement {
    QString namespaceURI;
    QString name;

    bool operator==(const OnvifTopicPathElement&) const = default;
};
using OnvifTopicPath = std::vector<OnvifTopicPathElement>;

// One item of a message's Source, Key or Data element.
struct OnvifEventItem {
    QString name;  // a prefixed Name becomes "{URI}local"
    EventValue value; // the Value text of a simple item, else the event values of its children
    std::optional<QString> simpleValue;

    // One item per child element of `element`, in order; none when the element is absent.
    static std::expected<std::vector<OnvifEventItem>, OnvifEventError> items(const OnvifEventNode* element);
    static std::expected<OnvifEventItem, OnvifEventError> make(const OnvifEventNode& node);

    bool operator==(const OnvifEventItem&) const = default;
};

// One WS-BaseNotification message of a pull, taken apart.
struct OnvifEventNotification {
    QString typeID;
    QString topic; // the local names of the path joined with "/"
    OnvifTopicPath topicPath;
    std::vector<OnvifEventItem> source;
    std::vector<OnvifEventItem> keys;
    std::vector<OnvifEventItem> data;
    std::optional<QString> operation; // PropertyOperation as written
    std::optional<nimbra::Date> occurredAt;
    QString rawXML;

    static std::expected<OnvifEventNotification, OnvifEventError> make(const OnvifEventNode& notificationMessage);

    // Item fingerprints of the source and key items, sorted.
    QStringList sourceFingerprints() const;
    QStringList keyFingerprints() const;

    bool operator==(const OnvifEventNotification&) const = default;
};

// A topic expression ("tns1:RuleEngine/CellMotionDetector/Motion"): a prefix applies to its own
// segment and to the unprefixed ones after it; unprefixed leading segments take the default namespace.
std::expected<OnvifTopicPath, OnvifEventError> parseTopicPath(const QString& text,
                                                              const std::map<QString, QString>& namespaces);
// Shared by notifications and advertised types of the same topic.
QString eventTypeID(const OnvifTopicPath& topicPath);
// The advertised types at `element` of a GetEventProperties topic set and below it, in document order.
std::vector<EventTypeDescriptor> eventTypeDescriptors(const OnvifEventNode& element, const OnvifTopicPath& parentPath);
// "{URI}local" for "prefix:local" with the prefix in scope; a plain name stays plain unless the
// default namespace is asked for and set.
std::optional<QString> resolveQualifiedName(const QString& name, const std::map<QString, QString>& namespaces,
                                            bool useDefaultNamespace);
QString itemFingerprint(const QString& name, const EventValue& value);

} // namespace orlentis
