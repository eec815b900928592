#pragma once

#include "CameraPersistence/StoreError.h"
#include "NimbraCore/ErrorInfo.h"

#include <QString>

#include <optional>

namespace orlentis {

// Why the Space registry refused a change: a rule of the registry, or the store that could not
// keep it (`storeError`).
struct SpaceRegistryError {
    enum class Kind { unknownSpace, activeSpace, lastSpace, emptyName, store };

    Kind kind = Kind::unknownSpace;
    std::optional<StoreError> storeError; // with Kind::store

    static SpaceRegistryError store(StoreError error) { return {Kind::store, std::move(error)}; }

    QString errorDescription() const;
    nimbra::ErrorInfo errorInfo() const;
    bool operator==(const SpaceRegistryError&) const = default;
};

} // namespace orlentis
