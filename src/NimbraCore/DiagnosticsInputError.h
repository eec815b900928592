#pragma once

#include "NimbraCore/ErrorInfo.h"

#include <QHashFunctions>
#include <QString>

namespace nimbra {

// A diagnostics upload refused before anything is sent.
class DiagnosticsInputError : public SafeLoggable {
public:
    enum class Kind { emptyArchive, archiveTooLarge, descriptionTooLong };

    explicit DiagnosticsInputError(Kind kind) : m_kind(kind) {}

    Kind kind() const { return m_kind; }

    QString errorDescription() const;
    QString safeLogDescription() const override;
    ErrorInfo errorInfo() const;

    bool operator==(const DiagnosticsInputError& other) const { return m_kind == other.m_kind; }
    friend size_t qHash(const DiagnosticsInputError& error, size_t seed = 0) { return ::qHash(int(error.m_kind), seed); }

private:
    Kind m_kind;
};

} // namespace nimbra
