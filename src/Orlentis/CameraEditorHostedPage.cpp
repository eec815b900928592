#include "Orlentis/CameraEditorHostedPage.h"

#include "OrlentisEditorUI/CameraEditorView.h"

#include <QVBoxLayout>

namespace orlentis {

CameraEditorHostedPage::CameraEditorHostedPage(const CameraEditorPageInputs& inputs, CameraEditorModel::Inputs services,
                                               QWidget* parent)
    : HostedPage(parent)
{
    setObjectName(QStringLiteral("camera-editor-page"));
    services.camera = inputs.camera;
    services.onSaved = inputs.onSaved;
    // The editor closes itself with true after a save: the window then closes it whatever the
    // unsaved state; a cancel (false) goes through the window's guard.
    services.onClose = inputs.onClose ? inputs.onClose : std::function<void(bool)>([](bool) {});
    m_view = new CameraEditorView(std::move(services), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    connect(m_view, &CameraEditorView::unsavedChangesChanged, this, &HostedPage::unsavedChangesChanged);
}

bool CameraEditorHostedPage::hasUnsavedChanges() const
{
    return m_view->hasUnsavedChanges();
}

} // namespace orlentis
