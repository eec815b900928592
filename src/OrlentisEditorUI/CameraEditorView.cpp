#include "OrlentisEditorUI/CameraEditorView.h"

#include "OrlentisDesign/PageFocus.h"

#include "CameraSupport/TypedName.h"
#include "OrlentisDesign/ArrangedWidget.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/DialogKeys.h"
#include "OrlentisDesign/WorkspaceButton.h"
#include "OrlentisDesign/WorkspacePage.h"
#include "OrlentisDesign/WorkspacePageHeader.h"
#include "OrlentisEditorUI/AttachedCameraSettingsView.h"
#include "OrlentisSetupUI/CameraConnectionPicker.h"
#include "OrlentisSetupUI/CameraDiscoveryRow.h"
#include "OrlentisEditorUI/CameraEditorSidePanel.h"
#include "OrlentisEditorUI/CameraNameSection.h"
#include "OrlentisEditorUI/CameraPTZSection.h"
#include "OrlentisEditorUI/EditorSection.h"
#include "OrlentisSetupUI/CameraEditorDiscovery.h"
#include "OrlentisSetupUI/CameraSetupPage.h"
#include "OrlentisSetupUI/CameraSetupSheet.h"
#include "OrlentisEditorUI/CameraStreamingSection.h"
#include "OrlentisEditorUI/ConnectionSection.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace orlentis {

// The sections and the side panel: side by side from 900 wide in the workspace, else one column
// (at most 760 wide and centred in the workspace; the full width in the dialog).
class CameraEditorView::Body final : public ArrangedWidget {
public:
    Body(CameraEditorView* view, bool tracksWidth)
        : m_view(view)
        , m_tracksWidth(tracksWidth)
    {
        setObjectName(QStringLiteral("camera.body"));
    }

    bool showsSide() const { return m_view->m_sidePanel && !m_view->m_sidePanel->isHidden(); }
    // A new camera keeps its column while the side panel comes and goes with the kind: the kind
    // cards stay where they were clicked.
    bool keepsColumns() const { return showsSide() || m_view->m_model->isNewCamera(); }
    bool beside(int width) const { return m_tracksWidth && keepsColumns() && width >= kTwoColumnWidth; }

    int idealWidth() const override { return kMaximumPageWidth; }

protected:
    int arrange(int width, bool apply) const override
    {
        QWidget* sections = m_view->m_sections;
        QWidget* side = m_view->m_sidePanel;
        if (apply && m_tracksWidth && width != m_view->m_pageWidth)
            // Deferred: the side panel's choice may change the arrangement being applied now.
            QMetaObject::invokeMethod(m_view, [view = QPointer(m_view), width] {
                if (view)
                    view->bodyWidthChanged(width);
            }, Qt::QueuedConnection);
        if (beside(width)) {
            const int column = (width - kColumnSpacing) / 2;
            const int left = heightOf(sections, column);
            const int right = showsSide() ? heightOf(side, column) : 0;
            if (apply) {
                sections->setGeometry(0, 0, column, left);
                side->setGeometry(width - column, 0, column, right);
            }
            return std::max(left, right);
        }
        const int column = m_tracksWidth ? std::min(width, kSingleColumnMaximumWidth) : width;
        const int x = (width - column) / 2;
        int y = heightOf(sections, column);
        if (apply)
            sections->setGeometry(x, 0, column, y);
        if (showsSide()) {
            y += kSectionSpacing;
            const int right = heightOf(side, column);
            if (apply)
                side->setGeometry(x, y, column, right);
            y += right;
        }
        return y;
    }

private:
    CameraEditorView* m_view;
    bool m_tracksWidth;
};

namespace {

QWidget* actionRow(std::initializer_list<QWidget*> widgets, bool leadingStretch)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    if (leadingStretch)
        layout->addStretch(1);
    for (QWidget* widget : widgets)
        layout->addWidget(widget, 0, Qt::AlignVCenter);
    return row;
}

} // namespace

CameraEditorView::CameraEditorView(CameraEditorModel::Inputs inputs, QWidget* parent)
    : QWidget(parent)
    , m_onClose(inputs.onClose)
{
    m_model = new CameraEditorModel(std::move(inputs), this);
    setObjectName(QStringLiteral("camera-editor-page"));
    const bool embedded = m_model->isEmbedded();
    const bool isNew = m_model->isNewCamera();

    // The workspace has Cancel and Save in its header; the dialog in its toolbar.
    CameraSetupToolbar* toolbar = nullptr;
    if (embedded) {
        m_cancel = new WorkspaceButton(tr("Cancel"), WorkspaceButtonRole::standard);
        m_save = new WorkspaceButton(isNew ? tr("Add Camera") : tr("Save"), WorkspaceButtonRole::prominent);
        for (WorkspaceButton* button : {m_cancel, m_save})
            button->setControlSize(ControlSize::large);
    } else {
        toolbar = new CameraSetupToolbar(isNew ? tr("Add Camera") : tr("Edit Camera"));
        toolbar->setObjectName(QStringLiteral("camera.toolbar"));
        m_cancel = toolbar->setCancelAction(tr("Cancel"));
        m_save = toolbar->addPrimaryAction(tr("Save"), {}, true);
    }
    m_cancel->setObjectName(QStringLiteral("camera.cancel"));
    m_save->setObjectName(QStringLiteral("camera.save"));
    m_save->setAccessibleName(m_save->title());
    connect(m_cancel, &QPushButton::clicked, this, &CameraEditorView::close);
    connect(m_save, &QPushButton::clicked, this, &CameraEditorView::save);
    // Return saves while Save is on, from any field of any kind; Escape is Cancel, in the
    // workspace (which asks about unsaved changes) and in the sheet alike.
    DialogKeys::install(*this, m_save, m_cancel);

    // The sections, top to bottom.
    m_sections = new QWidget;
    m_sections->setObjectName(QStringLiteral("camera.sections"));
    auto* column = new QVBoxLayout(m_sections);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kSectionSpacing);
    if (isNew) {
        m_picker = new CameraConnectionPicker(m_model->kind());
        m_picker->setObjectName(QStringLiteral("camera.connectionPicker"));
        connect(m_picker, &CameraConnectionPicker::selectionChanged, m_model, &CameraEditorModel::setKind);
        column->addWidget(m_picker);
    }
    m_name = new CameraNameSection(*m_model);
    column->addWidget(m_name);
    m_connection = new ConnectionSection(*m_model);
    column->addWidget(m_connection);
    m_streaming = new CameraStreamingSection(*m_model);
    column->addWidget(m_streaming);
    m_ptz = new CameraPTZSection(*m_model);
    column->addWidget(m_ptz);
    m_saveError = EditorSection::note({}, false);
    m_saveError->setObjectName(QStringLiteral("camera.saveError"));
    m_saveError->setForeground(Foreground::primary);
    m_saveError->setColor(Appearance::shared().systemRed());
    m_saveError->hide();
    column->addWidget(m_saveError);
    column->addStretch(1);

    m_sidePanel = new QWidget;
    m_sidePanel->setObjectName(QStringLiteral("camera.sidePanel"));
    m_sidePanelLayout = new QVBoxLayout(m_sidePanel);
    m_sidePanelLayout->setContentsMargins(0, 0, 0, 0);
    m_sidePanelLayout->setSpacing(kSectionSpacing);

    m_body = new Body(this, embedded);
    m_sections->setParent(m_body);
    m_sidePanel->setParent(m_body);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (embedded) {
        m_page = new WorkspacePage(kMaximumPageWidth);
        const QString subtitle = isNew
            ? tr("Choose an attached camera, find a network camera, or enter an address.")
            : tr("Change how Orlentis reaches %1.").arg(TypedName::display(m_model->camera()->name));
        m_header = new WorkspacePageHeader(isNew ? tr("Add a camera") : tr("Edit camera"), subtitle,
                                           QStringLiteral("video.badge.plus"), [this] { close(); }, tr("Cameras"),
                                           actionRow({m_cancel, m_save}, false));
        m_page->addWidget(m_header);
        m_page->addWidget(m_body);
        layout->addWidget(m_page);
    } else {
        setWindowTitle(isNew ? tr("Add Camera") : tr("Edit Camera"));
        auto* page = new CameraSetupPage(isNew ? tr("Bring a camera into view.") : tr("Make it your view."),
                                         tr("Choose an attached camera, find a network camera, or enter an address."),
                                         QStringLiteral("video.badge.plus"));
        page->addWidget(m_body);
        layout->addWidget(toolbar);
        layout->addWidget(page, 1);
        connect(m_model, &CameraEditorModel::dismissRequested, this, [this] { Q_EMIT dismissRequested(); });
    }

    // The discovery views: the side panel's of the kind, or the dialog's discovery sheet.
    m_discovery = new CameraEditorDiscovery(m_model, this);
    connect(m_model, &CameraEditorModel::changed, this, &CameraEditorView::refresh);
    refresh();
}

CameraEditorView::~CameraEditorView()
{
    // Running connects, loads and probes end with the page; late answers change nothing. The model
    // says so to no one: the page's widgets are being torn down, and one that answered would lay
    // out again (or build a side panel) in a view half gone.
    m_model->blockSignals(true);
    m_model->disappear();
}

QDialog* CameraEditorView::makeDialog(CameraEditorModel::Inputs inputs, QWidget* parent)
{
    inputs.onClose = nullptr;
    auto* view = new CameraEditorView(std::move(inputs));
    auto* sheet = new CameraSetupSheet(view, view->windowTitle(), kSheetMinimumSize, kSheetIdealSize, parent);
    sheet->setObjectName(QStringLiteral("camera-editor-sheet"));
    return sheet;
}

QWidget* CameraEditorView::body() const
{
    return m_body;
}

CameraEditorView::SidePanel CameraEditorView::sidePanel(const CameraEditorModel& model)
{
    const bool discoveryPanel = model.usesDiscoveryPanel();
    const SidePanel discovery = discoveryPanel ? SidePanel::discovery : SidePanel::none;
    switch (model.kind()) {
    case CameraConnectionKind::onvif: {
        const bool hasDetails = model.onvifConnectionError() || model.onvifInspection() || model.deviceIdentity()
            || model.isConnectingONVIF() || !model.onvifProfiles().isEmpty() || model.selectedProfileToken();
        if (hasDetails && !model.showsDiscoveryPanel())
            return SidePanel::onvifDetails;
        return model.isNewCamera() ? discovery : SidePanel::none;
    }
    case CameraConnectionKind::rtsp:
        return model.isNewCamera() ? discovery : SidePanel::none;
    case CameraConnectionKind::uniFiProtect:
        if (!model.uniFiProtectReference() || model.showsDiscoveryPanel())
            return discovery;
        return SidePanel::uniFiProtectDetails;
    case CameraConnectionKind::rhombus:
        if (!model.rhombusReference() || model.showsDiscoveryPanel())
            return discovery;
        return SidePanel::rhombusDetails;
    case CameraConnectionKind::attached:
        return model.attachedDevices().empty() ? SidePanel::none : SidePanel::attachedCameras;
    }
    return SidePanel::none;
}

bool CameraEditorView::showsSidePanelBeside() const
{
    if (!m_model->isEmbedded() || sidePanel() == SidePanel::none)
        return false;
    // Before the first measurement there is no size class on Linux: the regular layout.
    return m_pageWidth > 0 ? m_pageWidth >= kTwoColumnWidth : true;
}

bool CameraEditorView::hasUnsavedChanges() const
{
    // Only the workspace reports edits to its host; the dialog asks nobody.
    return m_model->isEmbedded() && m_model->hasUnsavedChanges();
}

QStringList CameraEditorView::sectionHeaders() const
{
    QStringList headers;
    if (m_picker && !m_picker->isHidden())
        headers.append(QStringLiteral("Connection kind"));
    for (EditorSection* section : std::initializer_list<EditorSection*>{
             m_name, m_attached.data(), m_connection, m_streaming, m_ptz})
        if (section && !section->isHidden())
            headers.append(section->headerText());
    return headers;
}

void CameraEditorView::close()
{
    if (m_onClose)
        // The host may hold the page open for unsaved changes, so the editor stays usable.
        m_onClose(false);
    else
        m_model->close();
}

void CameraEditorView::save()
{
    QPointer<CameraEditorModel> model = m_model;
    m_model->finishEditing([model] {
        if (model)
            model->save();
    });
}

void CameraEditorView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_appeared) {
        m_appeared = true;
        m_model->appear();
    }
}

void CameraEditorView::bodyWidthChanged(int width)
{
    if (width == m_pageWidth)
        return;
    m_pageWidth = width;
    refresh();
}

void CameraEditorView::refresh()
{
    const CameraConnectionKind kind = m_model->kind();
    const bool attached = kind == CameraConnectionKind::attached;
    if (m_picker)
        m_picker->setSelection(kind);
    m_name->refresh();

    // The attached section is made while its kind is chosen, so its first find runs when it shows.
    if (attached && !m_attached) {
        m_attached = new AttachedCameraSettingsView(*m_model);
        auto* column = static_cast<QVBoxLayout*>(m_sections->layout());
        column->insertWidget(column->indexOf(m_name) + 1, m_attached);
    } else if (!attached && m_attached) {
        m_attached->deleteLater();
        m_attached->hide();
        m_attached = nullptr;
    }
    if (m_attached)
        m_attached->refresh();

    const SidePanel side = sidePanel();
    // The discovery row goes once the side panel shows discovery: pressed from the keyboard, it
    // hands its focus into the panel, not on to the next section's first control.
    auto* discoveryRow = m_connection->findChild<QWidget*>(QStringLiteral("camera.discovery"));
    const bool intoDiscovery = side == SidePanel::discovery && PageFocus::hold(m_connection, discoveryRow);
    m_connection->setVisible(!attached);
    m_connection->refresh(side == SidePanel::discovery);
    m_streaming->setVisible(kind == CameraConnectionKind::onvif || kind == CameraConnectionKind::rtsp
                            || kind == CameraConnectionKind::uniFiProtect);
    m_streaming->refresh();
    m_ptz->setVisible(kind == CameraConnectionKind::onvif || kind == CameraConnectionKind::uniFiProtect);
    m_ptz->refresh();

    m_save->setEnabled(!m_model->name().trimmed().isEmpty() && m_model->isSaveEnabled());
    // A disabled Save points at what to change; the field itself says why.
    const QString blocker = m_model->isSaving() ? QString() : m_model->saveBlocker().value_or(QString());
    if (m_save->toolTip() != blocker) {
        m_save->setToolTip(blocker);
        m_save->setAccessibleDescription(blocker);
    }
    const auto& error = m_model->saveError();
    m_saveError->setText(error.value_or(QString()));
    m_saveError->setVisible(error.has_value());

    rebuildSidePanel();
    if (intoDiscovery)
        PageFocus::enter(m_sidePanel);
    m_body->updateGeometry();

    const bool unsaved = hasUnsavedChanges();
    if (unsaved != m_lastUnsaved) {
        m_lastUnsaved = unsaved;
        Q_EMIT unsavedChangesChanged(unsaved);
    }
}

void CameraEditorView::rebuildSidePanel()
{
    // The side panel follows the model by itself; the page only places it and hides it while it
    // has nothing to show. The discovery views come from the page's discovery host.
    if (!m_sidePanelContent && m_discovery) {
        m_sidePanelContent = new CameraEditorSidePanel(*m_model, m_sidePanel);
        m_sidePanelContent->setDiscoveryViewFactory([this](CameraConnectionKind, QWidget* parent) -> QWidget* {
            QWidget* content = m_discovery ? m_discovery->makePanelContent() : nullptr;
            if (content)
                content->setParent(parent);
            return content;
        });
        m_sidePanelLayout->addWidget(m_sidePanelContent);
    }
    m_sidePanel->setHidden(sidePanel() == SidePanel::none);
}

} // namespace orlentis
