#pragma once

#include "CameraONVIF/OnvifEventError.h"
#include "CameraONVIF/OnvifEventNode.h"
#include "CameraONVIF/OnvifProfile.h"
#include "Models/OrlentisError.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QUrl>

#include <expected>
#include <variant>
#include <vector>

namespace orlentis {

// Why an event request failed: an event-side error (unsafe or oversized answer, unusable
// subscription, no event service) or the client's own error (transport, HTTP status, SOAP fault).
struct OnvifEventFailure {
    std::variant<OnvifEventError, OrlentisError> value;

    OnvifEventFailure(OnvifEventError error) : value(error) {}
    OnvifEventFailure(OrlentisError error) : value(std::move(error)) {}
    const OnvifEventError* eventError() const { return std::get_if<OnvifEventError>(&value); }
    const OrlentisError* clientError() const { return std::get_if<OrlentisError>(&value); }
};
QString describe(const OnvifEventFailure& failure);

// The body of an answer that passed the size, XML and fault checks.
struct OnvifEventResponse {
    QByteArray body;
};

struct OnvifEventServiceInfo {
    QUrl url;
    QList<OnvifProfile> profiles;
};

// What the event stream needs of the device connection; OnvifClient implements it.
class OnvifEventTransport {
public:
    template <typename T>
    using Result = std::expected<T, OnvifEventFailure>;

    virtual ~OnvifEventTransport() = default;
    // Verifies the device (once) and gives its event service address and media profiles.
    virtual QCoro::Task<Result<OnvifEventServiceInfo>> eventService() = 0;
    // One SOAP event request; the answer body once it passed the size, XML and fault checks.
    virtual QCoro::Task<Result<OnvifEventResponse>> eventRequest(QUrl to, QString action, QString body,
                                                         std::vector<OnvifEventNode> referenceParameters,
                                                         double timeoutSeconds) = 0;
    // The next eventService() verifies the clock and reloads capabilities and profiles.
    virtual void resetVerification() = 0;
    // Ends the event requests under way now (they fail); later ones are sent as usual.
    virtual void cancelEventRequests() = 0;
};

} // namespace orlentis
