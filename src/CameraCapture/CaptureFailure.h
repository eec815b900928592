#pragma once

#include "NimbraCore/ErrorInfo.h"

#include <QString>

namespace orlentis {

// The error of every capture operation: its message is the finished sentence the user sees,
// shown unchanged.
struct CaptureFailure {
    QString message;

    explicit CaptureFailure(QString text = {}) : message(std::move(text)) {}

    // The waiting call was given up (the stream ended, the application went to the background,
    // the caller cancelled): not a fault the user needs explained.
    static CaptureFailure cancelled()
    {
        CaptureFailure failure(QStringLiteral("The capture was cancelled."));
        failure.isCancellation = true;
        return failure;
    }

    const QString& errorDescription() const { return message; }
    nimbra::ErrorInfo errorInfo() const;

    bool operator==(const CaptureFailure& other) const { return message == other.message; }

    bool isCancellation = false;
};

} // namespace orlentis
