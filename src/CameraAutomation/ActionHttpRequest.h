#pragma once

#include "CameraAutomation/CameraAutomationError.h"
#include "Models/CameraActionDefinition.h"
#include "Models/EventValue.h"

#include <QByteArray>
#include <QList>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <expected>
#include <optional>
#include <utility>

namespace orlentis {

// The request of a url action, built once per run from the action's settings and the event's
// context; every attempt of the run sends it as it is.
struct ActionHttpRequest {
    static constexpr qsizetype kBodyByteLimit = 1'048'576;

    QUrl url;
    QByteArray method;
    // In the order set; names unique regardless of letter case (a user header replaces ours).
    QList<std::pair<QByteArray, QByteArray>> headers;
    std::optional<QByteArray> body;
    std::chrono::seconds timeout{15};

    // Nothing is sent when this fails: the template's error, "The event request exceeds one
    // megabyte." or a sentence that names the header that cannot be sent and says why.
    static std::expected<ActionHttpRequest, CameraAutomationError> build(const CameraActionDefinition& action,
                                                                         const EventValue& context,
                                                                         const QUuid& executionID);

    std::optional<QByteArray> header(QByteArrayView name) const;
    void setHeader(const QByteArray& name, const QByteArray& value);
};

} // namespace orlentis
