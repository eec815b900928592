#pragma once

#include "Models/OrlentisError.h"
#include "NimbraCore/ErrorInfo.h"

#include <QString>

namespace orlentis {

// A failure of the settings store towards its caller: a value that cannot be encoded, a database
// that refused the change (disk full, locked for too long), or a shared-tier change of a Space that
// the managed deployment holds. The database failures are the persistence errors of OrlentisError.
struct StoreError {
    enum class Kind { encodingFailed, writeFailed, readFailed, managedSpaceReadOnly };

    Kind kind = Kind::writeFailed;
    QString key;
    QString underlying;

    static StoreError managedSpaceReadOnly() { return {Kind::managedSpaceReadOnly, {}, {}}; }

    QString message() const;
    // The failure in a person's words, for what could not be saved ("The camera"): "The camera could
    // not be saved: the disk is full." `failed` words another change ("could not be deleted").
    // The key stays in the log (message()).
    QString sentence(const QString& subject, const QString& failed = QStringLiteral("could not be saved")) const;
    // The persistence error this failure is (a managed refusal maps to `failed`).
    OrlentisError orlentisError() const;
    nimbra::ErrorInfo errorInfo() const;
    bool operator==(const StoreError&) const = default;
};

} // namespace orlentis
