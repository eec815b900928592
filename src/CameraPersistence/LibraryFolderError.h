#pragma once

#include "CameraPersistence/StoreError.h"
#include "NimbraCore/ErrorInfo.h"

#include <QString>

#include <optional>

namespace orlentis {

// Why the folder catalog refused a change: a rule of the tree, or the store (a managed Space,
// a failed write) in `storeError`.
struct LibraryFolderError {
    enum class Kind { emptyName, invalidDestination, notEmpty, missingFolder, store };

    Kind kind = Kind::missingFolder;
    std::optional<StoreError> storeError; // with Kind::store

    static LibraryFolderError store(StoreError error) { return {Kind::store, std::move(error)}; }

    QString message() const;
    nimbra::ErrorInfo errorInfo() const;
    bool operator==(const LibraryFolderError&) const = default;
};

} // namespace orlentis
