#pragma once

#include "NimbraCore/ErrorInfo.h"

#include <QString>

namespace nimbra {

// Why a request got no answer. The client only tells cancellations and time-outs from the rest;
// the detail is a code for logs, never an address, header or body.
class TransportFailure : public SafeLoggable {
public:
    enum class Kind { cancelled, timedOut, badServerResponse, network, answerTooLarge };

    TransportFailure(Kind kind, QString detail = {}) : m_kind(kind), m_detail(std::move(detail)) {}

    Kind kind() const { return m_kind; }
    QString safeLogDescription() const override;
    ErrorInfo errorInfo() const;

    bool operator==(const TransportFailure& other) const { return m_kind == other.m_kind && m_detail == other.m_detail; }

private:
    Kind m_kind;
    QString m_detail;
};

} // namespace nimbra
