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
    // What a person is shown: a rule's sentence, or the store's failure in their words for
    // `subject` ("The folder could not be saved: the disk is full."); the key stays in message().
    QString sentence(const QString& subject, const QString& failed = QStringLiteral("could not be saved")) const;
    nimbra::ErrorInfo errorInfo() const;
    bool operator==(const LibraryFolderError&) const = default;
};

} // namespace orlentis
