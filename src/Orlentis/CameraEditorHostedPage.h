#pragma once

#include "OrlentisEditor/CameraEditorModel.h"
#include "OrlentisShellSeams/WorkspacePages.h"

namespace orlentis {

class CameraEditorView;

// The camera editor as a page of the main window's workspace: the editor view, with the main
// window's save and close callbacks and its unsaved changes reported to the window's guard.
class CameraEditorHostedPage : public HostedPage {
    Q_OBJECT

public:
    // `services` holds the catalogs and connections; its camera and callbacks come from `inputs`.
    CameraEditorHostedPage(const CameraEditorPageInputs& inputs, CameraEditorModel::Inputs services,
                           QWidget* parent = nullptr);

    CameraEditorView* view() const { return m_view; }
    bool hasUnsavedChanges() const override;

private:
    CameraEditorView* m_view;
};

} // namespace orlentis
