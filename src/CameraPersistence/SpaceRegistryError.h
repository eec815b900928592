#pragma once

#include "NimbraCore/ErrorInfo.h"

#include <QString>

namespace orlentis {

// Why the Space registry refused a change.
struct SpaceRegistryError {
    enum class Kind { unknownSpace, activeSpace, lastSpace, emptyName };

    Kind kind = Kind::unknownSpace;

    QString errorDescription() const;
    nimbra::ErrorInfo errorInfo() const;
    bool operator==(const SpaceRegistryError&) const = default;
};

} // namespace orlentis
