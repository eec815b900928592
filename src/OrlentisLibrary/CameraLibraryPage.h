#pragma once

#include "OrlentisShellSeams/WorkspacePages.h"

namespace orlentis {

class CameraLibraryView;

// The library page as the main window hosts it: the library view over the main window's
// catalogs, redrawn when they publish, with the open folder, launches and the refreshing flag
// pushed in by the main window and folder changes reported back to it.
class CameraLibraryPage final : public LibraryPage {
    Q_OBJECT
public:
    CameraLibraryPage(LibraryPageInputs inputs, QWidget* parent = nullptr);

    CameraLibraryView* view() const { return m_view; }

    void setCurrentFolderID(const std::optional<QUuid>& folderID) override;
    void setLaunching(const std::optional<QUuid>& cameraID, const std::optional<QUuid>& groupID) override;
    void setRefreshing(bool refreshing) override;
    LibraryPageMemo memo() const override;
    bool restore(const LibraryPageMemo& memo, bool takeFocus) override;

private:
    void reloadRecords();

    LibraryPageInputs m_inputs;
    CameraLibraryView* m_view = nullptr;
};

} // namespace orlentis
