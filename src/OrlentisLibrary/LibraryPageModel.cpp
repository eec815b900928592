#include "OrlentisLibrary/LibraryPageModel.h"

#include "CameraPersistence/LibraryFolderCatalog.h"
#include "Models/LibraryNameOrder.h"
#include "Models/LocalizedStandardComparison.h"

#include <QUrl>

#include <algorithm>

namespace orlentis {

QString libraryBadge(CameraConnectionKind kind)
{
    switch (kind) {
    case CameraConnectionKind::onvif: return QStringLiteral("ONVIF");
    case CameraConnectionKind::rtsp: return QStringLiteral("RTSP URL");
    case CameraConnectionKind::uniFiProtect: return QStringLiteral("UniFi Protect");
    case CameraConnectionKind::rhombus: return QStringLiteral("Rhombus");
    case CameraConnectionKind::attached: return QStringLiteral("Attached / USB");
    }
    return {};
}

QString librarySymbol(CameraConnectionKind kind)
{
    switch (kind) {
    case CameraConnectionKind::onvif: return QStringLiteral("network");
    case CameraConnectionKind::rtsp: return QStringLiteral("video");
    case CameraConnectionKind::uniFiProtect: return QStringLiteral("shield.lefthalf.filled");
    case CameraConnectionKind::rhombus: return QStringLiteral("diamond");
    case CameraConnectionKind::attached: return QStringLiteral("web.camera");
    }
    return QStringLiteral("video");
}

QString librarySubtitle(const CameraRecord& camera)
{
    switch (camera.kind) {
    case CameraConnectionKind::uniFiProtect:
    case CameraConnectionKind::rhombus:
    case CameraConnectionKind::attached:
        return camera.displayEndpoint();
    case CameraConnectionKind::onvif:
    case CameraConnectionKind::rtsp:
        break;
    }
    // Only the host is shown, so neither user nor password of the endpoint can reach the card.
    const QUrl url(camera.endpoint, QUrl::StrictMode);
    if (url.isValid() && !url.host().isEmpty())
        return url.host();
    return libraryBadge(camera.kind);
}

QString librarySearchQuery(const QString& searchText)
{
    return searchText.trimmed();
}

bool librarySearchMatches(const QStringList& texts, const QString& query)
{
    if (query.isEmpty())
        return true;
    return std::ranges::any_of(texts, [&](const QString& text) { return localizedStandardContains(text, query); });
}

bool libraryFolderPrecedes(const LibraryFolder& a, const LibraryFolder& b)
{
    return libraryNamePrecedes(a.name, a.id, b.name, b.id);
}

QSet<QUuid> LibraryContentInputs::cameraIDs() const
{
    QSet<QUuid> ids;
    for (const CameraRecord& camera : cameras)
        ids.insert(camera.id);
    return ids;
}

QSet<QUuid> LibraryContentInputs::groupIDs() const
{
    QSet<QUuid> ids;
    for (const CameraGroupRecord& group : groups)
        ids.insert(group.id);
    return ids;
}

QHash<QUuid, CameraRecord> LibraryContentInputs::camerasByID() const
{
    QHash<QUuid, CameraRecord> table;
    for (const CameraRecord& camera : cameras) {
        if (!table.contains(camera.id))
            table.insert(camera.id, camera);
    }
    return table;
}

int libraryFolderCount(const LibraryFolderCatalog& folders, const LibraryFolder& folder,
                       const QList<CameraRecord>& cameras, const QList<CameraGroupRecord>& groups)
{
    int count = 0;
    if (folder.kind == LibraryItemKind::cameras) {
        for (const CameraRecord& camera : cameras)
            count += folders.folderID(camera.id, LibraryItemKind::cameras) == folder.id;
    } else {
        for (const CameraGroupRecord& group : groups)
            count += folders.folderID(group.id, LibraryItemKind::groups) == folder.id;
    }
    return count + int(folders.children(folder.id, folder.kind).size());
}

namespace {

QList<CameraRecord> groupMembers(const CameraGroupRecord& group, const QHash<QUuid, CameraRecord>& camerasByID)
{
    QList<CameraRecord> members;
    for (const CameraGroupEntry& entry : group.entries) {
        if (const auto found = camerasByID.constFind(entry.cameraID); found != camerasByID.cend())
            members.append(*found);
    }
    return members;
}

QList<LibraryFolder> visibleFolders(const LibraryContentInputs& inputs, LibraryItemKind kind, const QString& query)
{
    const LibraryFolderCatalog& folders = *inputs.folders;
    if (query.isEmpty())
        return folders.children(inputs.currentFolderID, kind);
    QList<LibraryFolder> found;
    for (const LibraryFolder& folder : folders.folders()) {
        if (folder.kind != kind || folder.id == inputs.currentFolderID)
            continue;
        if (!librarySearchMatches({folder.name}, query))
            continue;
        if (inputs.currentFolderID) {
            const QList<LibraryFolder> chain = folders.ancestors(folder.parentID);
            const bool below = std::ranges::any_of(
                chain, [&](const LibraryFolder& ancestor) { return ancestor.id == *inputs.currentFolderID; });
            if (!below)
                continue;
        }
        found.append(folder);
    }
    std::ranges::sort(found, libraryFolderPrecedes);
    return found;
}

LibraryEmptySectionModel emptySection(LibraryItemKind kind, bool searching)
{
    if (kind == LibraryItemKind::groups)
        return {searching ? QStringLiteral("No matching groups") : QStringLiteral("No groups here yet"),
                QStringLiteral("Create a group to watch several cameras together."),
                QStringLiteral("rectangle.grid.2x2"), QStringLiteral("Create Group")};
    return {searching ? QStringLiteral("No matching cameras") : QStringLiteral("No cameras here yet"),
            QStringLiteral("Connect an ONVIF, RTSP, or UniFi Protect camera."), QStringLiteral("video"),
            QStringLiteral("Add Camera")};
}

} // namespace

LibraryPageContent buildLibraryPage(const LibraryContentInputs& inputs, const QString& searchText)
{
    LibraryPageContent page;
    const QString query = librarySearchQuery(searchText);
    page.searching = !query.isEmpty();
    if (!inputs.folders)
        return page;
    const LibraryFolderCatalog& folders = *inputs.folders;

    std::optional<LibraryFolder> current;
    if (inputs.currentFolderID) {
        page.pathBar.append({std::nullopt, QStringLiteral("Library")});
        for (const LibraryFolder& folder : folders.ancestors(inputs.currentFolderID))
            page.pathBar.append({folder.id, folder.name});
        current = folders.folder(inputs.currentFolderID);
        if (!current)
            return page;
    }

    const QHash<QUuid, CameraRecord> camerasByID = inputs.camerasByID();
    auto sectionOf = [&](LibraryItemKind kind) {
        LibrarySectionModel section;
        section.kind = kind;
        if (current)
            section.title = current->name;
        else
            section.title = kind == LibraryItemKind::groups ? QStringLiteral("Groups") : QStringLiteral("Cameras");
        for (const LibraryFolder& folder : visibleFolders(inputs, kind, query))
            section.folders.append({folder, libraryFolderCount(folders, folder, inputs.cameras, inputs.groups)});
        return section;
    };

    if (!current || current->kind == LibraryItemKind::groups) {
        LibrarySectionModel section = sectionOf(LibraryItemKind::groups);
        QList<CameraGroupRecord> kept;
        for (const CameraGroupRecord& group : inputs.groups) {
            if (!folders.contains(group.id, LibraryItemKind::groups, inputs.currentFolderID, page.searching))
                continue;
            if (page.searching) {
                QStringList texts{group.name};
                for (const CameraRecord& member : groupMembers(group, camerasByID))
                    texts.append(member.name);
                if (!librarySearchMatches(texts, query))
                    continue;
            }
            kept.append(group);
        }
        std::ranges::stable_sort(kept, CameraGroupRecord::alphabeticalOrder);
        for (const CameraGroupRecord& group : kept)
            section.groups.append({group, groupMembers(group, camerasByID), group.id == inputs.launchingGroupID});
        if (section.groups.isEmpty() && section.folders.isEmpty())
            section.empty = emptySection(LibraryItemKind::groups, page.searching);
        page.sections.append(section);
    }

    if (!current || current->kind == LibraryItemKind::cameras) {
        LibrarySectionModel section = sectionOf(LibraryItemKind::cameras);
        QList<CameraRecord> kept;
        for (const CameraRecord& camera : inputs.cameras) {
            if (!folders.contains(camera.id, LibraryItemKind::cameras, inputs.currentFolderID, page.searching))
                continue;
            if (!librarySearchMatches({camera.name, libraryBadge(camera.kind), librarySubtitle(camera)}, query))
                continue;
            kept.append(camera);
        }
        std::ranges::stable_sort(kept, CameraRecord::alphabeticalOrder);
        for (const CameraRecord& camera : kept)
            section.cameras.append({camera, camera.id == inputs.launchingCameraID});
        if (section.cameras.isEmpty() && section.folders.isEmpty())
            section.empty = emptySection(LibraryItemKind::cameras, page.searching);
        page.sections.append(section);
    }
    return page;
}

} // namespace orlentis
