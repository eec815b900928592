#include "CameraONVIF/OnvifEventResponses.h"

#include "CameraONVIF/OnvifEventXMLReader.h"
#include "CameraONVIF/OnvifNamespace.h"
#include "NimbraCore/ServiceDate.h"

#include <algorithm>

namespace orlentis {

namespace {

const OnvifEventNode* firstDescendant(const OnvifEventNode& root, const QString& localName)
{
    const auto found = root.descendants(localName);
    return found.empty() ? nullptr : found.front();
}

const OnvifEventNode* firstChild(const OnvifEventNode& node, QStringView localName)
{
    for (const OnvifEventNode& child : node.children) {
        if (child.name == localName)
            return &child;
    }
    return nullptr;
}

} // namespace

std::expected<OnvifPullPointSubscription, OnvifEventError> OnvifPullPointSubscription::fromResponse(QByteArrayView body,
                                                                                                    nimbra::Date now)
{
    const auto root = OnvifEventXMLReader::parse(body);
    if (!root)
        return std::unexpected(root.error());
    const OnvifEventNode* reference = firstDescendant(*root, QStringLiteral("SubscriptionReference"));
    if (!reference)
        return std::unexpected(OnvifEventError::invalidSubscription);
    const OnvifEventNode* address = firstChild(*reference, u"Address");
    if (!address)
        return std::unexpected(OnvifEventError::invalidSubscription);
    const QUrl url(address->text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty()
        || !url.userName().isEmpty() || !url.password().isEmpty())
        return std::unexpected(OnvifEventError::invalidSubscription);

    OnvifPullPointSubscription subscription;
    subscription.endpoint = url;
    if (const OnvifEventNode* parameters = firstChild(*reference, u"ReferenceParameters"))
        subscription.referenceParameters = parameters->children;
    subscription.expiresAt = subscriptionExpiry(*root, now);
    return subscription;
}

nimbra::Date subscriptionExpiry(const OnvifEventNode& root, nimbra::Date now)
{
    const OnvifEventNode* current = firstDescendant(root, QStringLiteral("CurrentTime"));
    const OnvifEventNode* termination = firstDescendant(root, QStringLiteral("TerminationTime"));
    const auto currentTime = current ? nimbra::ServiceDate::parse(current->text) : std::nullopt;
    const auto terminationTime = termination ? nimbra::ServiceDate::parse(termination->text) : std::nullopt;
    if (!currentTime || !terminationTime)
        return now.addingSeconds(60);
    return now.addingSeconds(std::max(terminationTime->secondsSince(*currentTime), 1.0));
}

std::expected<std::vector<EventTypeDescriptor>, OnvifEventError> advertisedEventTypes(QByteArrayView body)
{
    const auto root = OnvifEventXMLReader::parse(body);
    if (!root)
        return std::unexpected(root.error());
    std::vector<EventTypeDescriptor> out;
    const auto sets = root->descendants(QStringLiteral("TopicSet"), QString::fromLatin1(OnvifNamespace::kTopicsWS));
    if (sets.empty())
        return out;
    for (const OnvifEventNode& child : sets.front()->children) {
        auto found = eventTypeDescriptors(child, {});
        std::move(found.begin(), found.end(), std::back_inserter(out));
    }
    return out;
}

std::expected<OnvifPulledNotifications, OnvifEventError> pulledNotifications(QByteArrayView body, qsizetype limit)
{
    const auto root = OnvifEventXMLReader::parse(body);
    if (!root)
        return std::unexpected(root.error());
    const QString baseNotification = QString::fromLatin1(OnvifNamespace::kBaseNotification);
    std::vector<const OnvifEventNode*> messages;
    if (root->name == u"NotificationMessage" && root->namespaceURI == baseNotification)
        messages.push_back(&*root);
    else
        messages = root->descendants(QStringLiteral("NotificationMessage"), baseNotification);

    OnvifPulledNotifications out;
    // A device asked for 64 may send thousands in one answer; the rest waits for no one.
    if (qsizetype(messages.size()) > limit) {
        out.beyondLimit = qsizetype(messages.size()) - limit;
        messages.resize(size_t(limit));
    }
    std::optional<OnvifEventError> firstError;
    for (const OnvifEventNode* message : messages) {
        auto notification = OnvifEventNotification::make(*message);
        if (notification) {
            out.notifications.push_back(std::move(*notification));
            continue;
        }
        ++out.malformed;
        if (!firstError)
            firstError = notification.error();
    }
    if (out.notifications.empty() && firstError)
        return std::unexpected(*firstError);
    return out;
}

} // namespace orlentis
