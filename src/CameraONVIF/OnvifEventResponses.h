#pragma once

#include "CameraONVIF/OnvifEventError.h"
#include "CameraONVIF/OnvifEventNode.h"
#include "CameraONVIF/OnvifEventNotification.h"
#include "Models/EventTypeDescriptor.h"
#include "NimbraCore/Date.h"

#include <QByteArrayView>
#include <QUrl>

#include <expected>
#include <vector>

namespace orlentis {

// A live pull-point subscription: where later requests go, what they carry, and when it ends by
// the local clock (the device's clock only sets its length).
struct OnvifPullPointSubscription {
    QUrl endpoint;
    std::vector<OnvifEventNode> referenceParameters;
    nimbra::Date expiresAt;

    // A CreatePullPointSubscription answer; an address that is not an absolute http(s) URL with a
    // host and without user info is invalidSubscription.
    static std::expected<OnvifPullPointSubscription, OnvifEventError> fromResponse(QByteArrayView body, nimbra::Date now);

    bool operator==(const OnvifPullPointSubscription&) const = default;
};

// The most messages one PullMessages asks for; an answer holding more is read only this far.
inline constexpr qsizetype kPullMessageLimit = 64;

struct OnvifPulledNotifications {
    std::vector<OnvifEventNotification> notifications;
    int malformed = 0;
    qsizetype beyondLimit = 0; // messages past the limit, not read
};

// The types a GetEventProperties answer advertises, from its first WS-Topics TopicSet.
std::expected<std::vector<EventTypeDescriptor>, OnvifEventError> advertisedEventTypes(QByteArrayView body);
// now + max(TerminationTime - CurrentTime, 1 s); now + 60 s when either is missing or has no zone.
nimbra::Date subscriptionExpiry(const OnvifEventNode& root, nimbra::Date now);
// The readable notifications among the first `limit` messages of a PullMessages answer and how many
// could not be read; fails with the first message's error only when none could be read.
std::expected<OnvifPulledNotifications, OnvifEventError> pulledNotifications(QByteArrayView body,
                                                                             qsizetype limit = kPullMessageLimit);

} // namespace orlentis
