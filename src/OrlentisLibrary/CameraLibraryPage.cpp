#include "OrlentisLibrary/CameraLibraryPage.h"

#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CameraGroupCatalog.h"
#include "CameraPersistence/CameraSnapshotStore.h"
#include "OrlentisLibrary/CameraLibraryView.h"
#include "OrlentisLibrary/LibraryFolderViews.h"

#include <QVBoxLayout>

namespace orlentis {

CameraLibraryPage::CameraLibraryPage(LibraryPageInputs inputs, QWidget* parent)
    : LibraryPage(parent)
    , m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("library-page"));
    CameraLibraryView::Actions actions{
        .playCamera = m_inputs.onPlayCamera,
        .playGroup = m_inputs.onPlayGroup,
        .editCamera = m_inputs.onEditCamera,
        .editGroup = m_inputs.onEditGroup,
        .deleteCamera = m_inputs.onDeleteCamera,
        .deleteGroup = m_inputs.onDeleteGroup,
        .addCamera = m_inputs.onAddCamera,
        .addGroup = m_inputs.onAddGroup,
        .refresh = m_inputs.onRefresh,
    };
    // Group previews come from the groups' own store whenever camera previews are shown.
    CameraSnapshotStore* groupSnapshots = m_inputs.snapshots ? &CameraSnapshotStore::groups() : nullptr;
    m_view = new CameraLibraryView(m_inputs.folders, std::move(actions), m_inputs.snapshots, groupSnapshots, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    m_view->setCurrentFolderID(m_inputs.currentFolderID);
    connect(m_view, &CameraLibraryView::currentFolderIDChanged, this, [this] {
        if (m_inputs.setCurrentFolderID)
            m_inputs.setCurrentFolderID(m_view->currentFolderID());
    });
    if (m_inputs.cameras)
        connect(m_inputs.cameras, &CameraCatalog::camerasChanged, this, &CameraLibraryPage::reloadRecords);
    if (m_inputs.groups)
        connect(m_inputs.groups, &CameraGroupCatalog::groupsChanged, this, &CameraLibraryPage::reloadRecords);
    reloadRecords();
}

void CameraLibraryPage::reloadRecords()
{
    m_view->setRecords(m_inputs.cameras ? m_inputs.cameras->cameras() : QList<CameraRecord>(),
                       m_inputs.groups ? m_inputs.groups->groups() : QList<CameraGroupRecord>());
}

LibraryPageMemo CameraLibraryPage::memo() const
{
    LibraryPageMemo memo;
    memo.searchText = m_view->searchText();
    bool onMenuButton = false;
    if (const auto item = m_view->focusedItem(&onMenuButton)) {
        memo.focusedItemID = item->recordID;
        memo.focusedItemIsFolder = item->isFolder;
        memo.focusedMenuButton = onMenuButton;
    }
    return memo;
}

bool CameraLibraryPage::restore(const LibraryPageMemo& memo, bool takeFocus)
{
    m_view->setSearchText(memo.searchText);
    if (!takeFocus || !memo.focusedItemID)
        return false;
    return m_view->focusItem(*memo.focusedItemID, memo.focusedItemIsFolder, memo.focusedMenuButton);
}

void CameraLibraryPage::setCurrentFolderID(const std::optional<QUuid>& folderID)
{
    m_view->setCurrentFolderID(folderID);
}

void CameraLibraryPage::setLaunching(const std::optional<QUuid>& cameraID, const std::optional<QUuid>& groupID)
{
    m_view->setLaunching(cameraID, groupID);
}

void CameraLibraryPage::setRefreshing(bool refreshing)
{
    m_view->setRefreshing(refreshing);
}

} // namespace orlentis
