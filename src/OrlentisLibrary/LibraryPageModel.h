#pragma once

#include "Models/CameraGroupRecord.h"
#include "Models/CameraRecord.h"
#include "Models/LibraryFolder.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

namespace orlentis {

class LibraryFolderCatalog;

// The word and placeholder symbol of a camera's connection kind, and the detail line of its card
// (the endpoint's host for ONVIF and RTSP, the reference's name for the others).
QString libraryBadge(CameraConnectionKind kind);
QString librarySymbol(CameraConnectionKind kind);
QString librarySubtitle(const CameraRecord& camera);

// The search text without surrounding blanks; an empty query is no search.
QString librarySearchQuery(const QString& searchText);
// True for an empty query, else when one of the texts contains the query, ignoring case and
// diacritics in the user's locale.
bool librarySearchMatches(const QStringList& texts, const QString& query);

// Library order of folders: by name (numeric, case-insensitive), then identifier text.
bool libraryFolderPrecedes(const LibraryFolder& a, const LibraryFolder& b);

struct LibraryFolderCardModel {
    LibraryFolder folder;
    // Items of the folder's kind placed directly in it (over the whole library, never a filtered
    // list) plus its direct subfolders.
    int count = 0;
    bool canDelete() const { return count == 0; }
};

struct LibraryCameraCardModel {
    CameraRecord camera;
    bool isLaunching = false;
};

struct LibraryGroupCardModel {
    CameraGroupRecord group;
    // The group's cameras that exist, in entry order.
    QList<CameraRecord> members;
    bool isLaunching = false;
};

struct LibraryEmptySectionModel {
    QString title;
    QString message;
    QString symbol;
    QString actionTitle;
};

struct LibrarySectionModel {
    LibraryItemKind kind = LibraryItemKind::cameras;
    QString title;
    QList<LibraryFolderCardModel> folders;
    QList<LibraryCameraCardModel> cameras; // cameras section
    QList<LibraryGroupCardModel> groups;   // groups section
    // Shown when the section has neither items nor folders.
    std::optional<LibraryEmptySectionModel> empty;
};

struct LibraryPathItem {
    std::optional<QUuid> folderID; // none: "Library"
    QString title;
};

// What the library page shows for its inputs: built anew on every change.
struct LibraryPageContent {
    bool searching = false;
    // Empty at the root; else "Library" and the current folder's ancestors down to it.
    QList<LibraryPathItem> pathBar;
    // Groups first, then cameras; none inside a folder that no longer exists.
    QList<LibrarySectionModel> sections;
};

struct LibraryContentInputs {
    QList<CameraRecord> cameras;
    QList<CameraGroupRecord> groups;
    const LibraryFolderCatalog* folders = nullptr;
    std::optional<QUuid> currentFolderID;
    std::optional<QUuid> launchingCameraID;
    std::optional<QUuid> launchingGroupID;

    // The whole library's identifiers, for folder counts, deletes and drops.
    QSet<QUuid> cameraIDs() const;
    QSet<QUuid> groupIDs() const;
    // Cameras by identifier; the first of two records with one identifier wins.
    QHash<QUuid, CameraRecord> camerasByID() const;
};

LibraryPageContent buildLibraryPage(const LibraryContentInputs& inputs, const QString& searchText);

// The number of entries directly in a folder: items of its kind among all the library's records
// plus its direct subfolders.
int libraryFolderCount(const LibraryFolderCatalog& folders, const LibraryFolder& folder,
                       const QList<CameraRecord>& cameras, const QList<CameraGroupRecord>& groups);

} // namespace orlentis
