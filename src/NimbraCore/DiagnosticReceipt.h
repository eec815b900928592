#pragma once

#include "NimbraCore/Json.h"

#include <QJsonObject>
#include <QString>

namespace nimbra {

// The service's answer to a support upload.
struct DiagnosticReceipt {
    QString id;
    QString reference;
    QString receivedAt; // the service's own text, kept as sent and never parsed

    QJsonObject toJson() const;
    static json::Decoded<DiagnosticReceipt> fromJson(const QJsonObject& object);

    bool operator==(const DiagnosticReceipt&) const = default;
};

} // namespace nimbra
