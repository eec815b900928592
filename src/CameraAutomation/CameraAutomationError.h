#pragma once

#include "NimbraCore/ErrorInfo.h"

#include <QString>

namespace orlentis {

// An automation action's failure, carrying the finished sentence the history shows word for word.
struct CameraAutomationError {
    QString message;

    explicit CameraAutomationError(QString message) : message(std::move(message)) {}

    QString errorDescription() const { return message; }
    nimbra::ErrorInfo errorInfo() const;
    bool operator==(const CameraAutomationError&) const = default;
};

} // namespace orlentis
