#include "OrlentisAutomationUI/AutomationCamerasSection.h"

#include "OrlentisAutomation/AutomationSummaries.h"
#include "OrlentisAutomation/AutomationTexts.h"
#include "OrlentisAutomationUI/AutomationWidgets.h"

#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/LibraryCardSurface.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/WidgetRetirement.h"
#include "OrlentisDesign/WorkspaceEmptyState.h"
#include "OrlentisDesign/WorkspaceGrid.h"
#include "OrlentisDesign/WorkspacePageHeader.h"
#include "OrlentisDesign/WorkspacePill.h"
#include "OrlentisPlayback/CameraSnapshotPreview.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace orlentis {

AutomationCamerasSection::AutomationCamerasSection(AutomationSectionContext context, QWidget* parent)
    : AutomationSectionPage(std::move(context), parent)
{
    setObjectName(QStringLiteral("automation.cameras"));
    addWidget(new WorkspacePageHeader(QStringLiteral("Camera events"),
                                      QStringLiteral("Choose a camera to see what it can tell you."),
                                      QStringLiteral("dot.radiowaves.left.and.right")));
    finishHeader();
}

QList<QWidget*> AutomationCamerasSection::cards() const
{
    return m_grid ? m_grid->cells() : QList<QWidget*>();
}

void AutomationCamerasSection::fillBody(QVBoxLayout* body)
{
    m_search = nullptr;
    m_gridHost = nullptr;
    if (context().cameras.isEmpty()) {
        body->addWidget(new WorkspaceEmptyState(QStringLiteral("Start with a camera"),
                                                QStringLiteral("Add an ONVIF or UniFi Protect camera in your camera library."),
                                                QStringLiteral("video")));
        return;
    }
    m_search = new AutomationSearchField(QStringLiteral("Find a camera"), context().model->search(),
                                         [model = QPointer(context().model)](const QString& text) {
                                             if (model)
                                                 model->setSearch(text);
                                         });
    body->addWidget(m_search, 0, Qt::AlignLeft);
    m_gridHost = new QWidget;
    auto* host = new QVBoxLayout(m_gridHost);
    host->setContentsMargins(0, 0, 0, 0);
    body->addWidget(m_gridHost);
    updateGrid();
}

void AutomationCamerasSection::updateGrid()
{
    if (!m_gridHost)
        return;
    auto* host = static_cast<QVBoxLayout*>(m_gridHost->layout());
    retireLayoutItems(host);
    auto* grid = new WorkspaceGrid(workspaceGridColumns(270, 20), Qt::AlignHCenter, 20);
    grid->setObjectName(QStringLiteral("automation.camerasGrid"));
    for (const CameraRecord& camera : automation::filteredCameras(context().cameras, context().model->search()))
        grid->addWidget(cameraCard(camera));
    host->addWidget(grid);
    m_grid = grid;
}

QWidget* AutomationCamerasSection::cameraCard(const CameraRecord& camera)
{
    const CameraAutomationCatalog& catalog = *context().catalog;
    auto* card = new AutomationCardButton(AutomationCardButton::Style::card);
    card->setObjectName(QStringLiteral("automation.cameraCard"));
    card->setAccessibleName(camera.name);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 18);
    layout->setSpacing(14);
    auto* preview = new CameraSnapshotPreview(camera.id, context().snapshots);
    preview->setFixedHeight(kSnapshotHeight);
    preview->setTopCornerRadius(LibraryCardSurface::kCornerRadius);
    preview->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(preview);

    auto* details = new QVBoxLayout;
    details->setContentsMargins(20, 0, 20, 0);
    details->setSpacing(10);
    auto* name = new DesignLabel(camera.name, TextStyle::title3);
    name->setTextStyle(TextStyle::title3, QFont::Bold);
    name->setObjectName(QStringLiteral("automation.cameraCard.name"));
    name->setWrapping(true);
    details->addWidget(name);
    const bool monitored = catalog.monitoredCameraIDs().contains(camera.id);
    auto* pill = monitored ? new WorkspacePill(QStringLiteral("Monitoring on"), QStringLiteral("waveform"), LibraryPalette::accent())
                           : new WorkspacePill(QStringLiteral("Monitoring off"), QStringLiteral("pause"),
                                               Appearance::shared().foreground(Foreground::secondary));
    pill->setObjectName(QStringLiteral("automation.cameraCard.monitoring"));
    details->addWidget(pill, 0, Qt::AlignLeft);
    auto* bottom = new QHBoxLayout;
    auto* observed = new DesignLabel(countText(automation::observedCount(catalog.learnedTypes(), camera.id),
                                               QStringLiteral("observed event")),
                                     TextStyle::footnote);
    observed->setObjectName(QStringLiteral("automation.cameraCard.observed"));
    observed->setForeground(Foreground::secondary);
    bottom->addWidget(observed);
    bottom->addStretch(1);
    auto* kind = new DesignLabel(connectionKindLabel(camera.kind), TextStyle::footnote);
    kind->setObjectName(QStringLiteral("automation.cameraCard.kind"));
    kind->setForeground(Foreground::secondary);
    bottom->addWidget(kind);
    details->addLayout(bottom);
    layout->addLayout(details);
    card->finish();
    connect(card, &QAbstractButton::clicked, this, [model = QPointer(context().model), id = camera.id] {
        if (model)
            model->navigate(AutomationDestination(CameraDestination{id}));
    });
    return card;
}

} // namespace orlentis
