#include "CameraONVIF/OnvifEventResponses.h"
#include "CameraONVIF/OnvifEventValues.h"
#include "CameraONVIF/OnvifEventXMLReader.h"

#include <cstddef>
#include <cstdint>

using namespace orlentis;

// One event-service answer through the three answer readers, the topic and value rules and the
// XML writer: nothing crashes, a subscription is always a usable address, and what the writer
// makes of a tree reads back as the same number of elements.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const nimbra::Date now = nimbra::Date::fromSecondsSinceReferenceDate(1000);

    if (const auto subscription = OnvifPullPointSubscription::fromResponse(bytes, now)) {
        const QString scheme = subscription->endpoint.scheme().toLower();
        if ((scheme != u"http" && scheme != u"https") || subscription->endpoint.host().isEmpty()
            || !subscription->endpoint.userName().isEmpty() || subscription->expiresAt.secondsSince(now) < 1)
            __builtin_trap();
        for (const OnvifEventNode& parameter : subscription->referenceParameters)
            (void)parameter.xmlString({}, true);
    }

    std::optional<EventTypeDescriptor> descriptor;
    if (const auto types = advertisedEventTypes(bytes); types && !types->empty())
        descriptor = types->front();

    if (const auto pulled = pulledNotifications(bytes)) {
        const std::vector<OnvifEventCameraBinding> bindings{{QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-000000000001}")),
                                                             std::nullopt, true}};
        OnvifProfile profile;
        profile.token = QStringLiteral("p");
        profile.videoSourceToken = QStringLiteral("000");
        for (const OnvifEventNotification& notification : pulled->notifications) {
            if (notification.topicPath.empty())
                __builtin_trap();
            (void)boundCameraIDs(routingSourceItems(notification), bindings, {profile}, isDeviceWideTopic(notification));
            (void)propertyState(notification, descriptor);
            (void)licensePlate(notification);
            (void)sectionValue(notification.data, QStringLiteral("data"), descriptor.value_or(EventTypeDescriptor{}));
            (void)notification.sourceFingerprints();
            (void)notification.keyFingerprints();
        }
    }

    if (const auto root = OnvifEventXMLReader::parse(bytes)) {
        const QByteArray written = root->xmlString().toUtf8();
        if (written.size() < OnvifEventXMLReader::kMaxBytes) {
            const auto again = OnvifEventXMLReader::parse(written);
            if (!again)
                __builtin_trap();
            const auto count = [](const OnvifEventNode& node, auto&& self) -> qsizetype {
                qsizetype n = 1;
                for (const OnvifEventNode& child : node.children)
                    n += self(child, self);
                return n;
            };
            if (count(*again, count) != count(*root, count))
                __builtin_trap();
        }
    }
    return 0;
}
