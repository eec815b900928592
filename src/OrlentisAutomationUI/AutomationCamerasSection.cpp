#include "OrlentisAutomationUI/AutomationCamerasSection.h"

#include "OrlentisAutomation/AutomationSummaries.h"
#include "OrlentisAutomation/AutomationTexts.h"
#include "OrlentisAutomationUI/AutomationWidgets.h"

#include "CameraSupport/TypedName.h"
#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/ElidedLabel.h"
#include "OrlentisDesign/LibraryCardSurface.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/PageFocus.h"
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

// The card of one camera: its last frame (kept for the card's life), name, monitoring pill,
// observed count and connection kind, which `update` shows anew.
class AutomationCameraCard final : public AutomationCardButton {
public:
    AutomationCameraCard(const CameraRecord& camera, CameraSnapshotStore* snapshots)
        : AutomationCardButton(AutomationCardButton::Style::card)
    {
        setObjectName(QStringLiteral("automation.cameraCard"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 18);
        layout->setSpacing(14);
        auto* preview = new CameraSnapshotPreview(camera.id, snapshots);
        preview->setFixedHeight(AutomationCamerasSection::kSnapshotHeight);
        preview->setTopCornerRadius(LibraryCardSurface::kCornerRadius);
        preview->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        layout->addWidget(preview);

        auto* details = new QVBoxLayout;
        details->setContentsMargins(20, 0, 20, 0);
        details->setSpacing(10);
        // One line, so cards of a row stay alike: a long name is shortened and shown whole in the
        // tooltip.
        m_name = new ElidedLabel(QString(), TextStyle::title3);
        m_name->setTextStyle(TextStyle::title3, QFont::Bold);
        m_name->setElideMode(Qt::ElideRight);
        m_name->setObjectName(QStringLiteral("automation.cameraCard.name"));
        details->addWidget(m_name);
        m_monitoring = new WorkspacePill(QString(), QString(), LibraryPalette::accent());
        m_monitoring->setObjectName(QStringLiteral("automation.cameraCard.monitoring"));
        details->addWidget(m_monitoring, 0, Qt::AlignLeft);
        auto* bottom = new QHBoxLayout;
        m_observed = new DesignLabel(QString(), TextStyle::footnote);
        m_observed->setObjectName(QStringLiteral("automation.cameraCard.observed"));
        m_observed->setForeground(Foreground::secondary);
        bottom->addWidget(m_observed);
        bottom->addStretch(1);
        m_kind = new DesignLabel(QString(), TextStyle::footnote);
        m_kind->setObjectName(QStringLiteral("automation.cameraCard.kind"));
        m_kind->setForeground(Foreground::secondary);
        bottom->addWidget(m_kind);
        details->addLayout(bottom);
        layout->addLayout(details);
        finish();
    }

    void update(const CameraRecord& camera, bool monitored, qsizetype observed)
    {
        const QString name = TypedName::display(camera.name);
        setAccessibleName(name);
        setProperty(PageFocus::kItemProperty, camera.id.toString());
        m_name->setText(name);
        m_monitoring->setTitle(monitored ? QStringLiteral("Monitoring on") : QStringLiteral("Monitoring off"));
        m_monitoring->setSymbol(monitored ? QStringLiteral("waveform") : QStringLiteral("pause"));
        m_monitoring->setTint(monitored ? LibraryPalette::accent() : Appearance::shared().foreground(Foreground::secondary));
        setText(m_observed, countText(observed, QStringLiteral("observed event")));
        setText(m_kind, connectionKindLabel(camera.kind));
    }

private:
    static void setText(DesignLabel* label, const QString& text)
    {
        if (label->text() != text)
            label->setText(text);
    }

    ElidedLabel* m_name = nullptr;
    WorkspacePill* m_monitoring = nullptr;
    DesignLabel* m_observed = nullptr;
    DesignLabel* m_kind = nullptr;
};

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
    return m_grid && !m_grid->isHidden() ? m_grid->cells() : QList<QWidget*>();
}

void AutomationCamerasSection::fillBody(QVBoxLayout* body)
{
    m_empty = new WorkspaceEmptyState(QStringLiteral("Start with a camera"),
                                      QStringLiteral("Add an ONVIF or UniFi Protect camera in your camera library."),
                                      QStringLiteral("video"));
    body->addWidget(m_empty);
    m_search = new AutomationSearchField(QStringLiteral("Find a camera"), context().model->search(),
                                         [model = QPointer(context().model)](const QString& text) {
                                             if (model)
                                                 model->setSearch(text);
                                         });
    body->addWidget(m_search, 0, Qt::AlignLeft);
    m_grid = new WorkspaceGrid(workspaceGridColumns(270, 20), Qt::AlignHCenter | Qt::AlignTop, 20);
    m_grid->setObjectName(QStringLiteral("automation.camerasGrid"));
    body->addWidget(m_grid);
    updateBody();
}

void AutomationCamerasSection::updateBody()
{
    const bool empty = context().cameras.isEmpty();
    m_empty->setVisible(empty);
    m_search->setVisible(!empty);
    m_grid->setVisible(!empty);
    updateGrid();
}

void AutomationCamerasSection::updateGrid()
{
    if (!m_grid)
        return;
    QSet<QUuid> inLibrary;
    for (const CameraRecord& camera : context().cameras)
        inLibrary.insert(camera.id);
    retireWidgetsNotIn(m_cards, inLibrary, [this](QWidget* card) {
        QList<QWidget*> cells = m_grid->cells();
        cells.removeAll(card);
        m_grid->setCells(cells);
    });
    QList<QWidget*> shown;
    for (const CameraRecord& camera : automation::filteredCameras(context().cameras, context().model->search()))
        shown.append(cameraCard(camera));
    m_grid->setCells(shown);
}

AutomationCameraCard* AutomationCamerasSection::cameraCard(const CameraRecord& camera)
{
    AutomationCameraCard* card = m_cards.value(camera.id);
    if (!card) {
        card = new AutomationCameraCard(camera, context().snapshots);
        connect(card, &QAbstractButton::clicked, this, [model = QPointer(context().model), id = camera.id] {
            if (model)
                model->navigate(AutomationDestination(CameraDestination{id}));
        });
        m_cards.insert(camera.id, card);
    }
    const CameraAutomationCatalog& catalog = *context().catalog;
    card->update(camera, catalog.monitoredCameraIDs().contains(camera.id),
                 automation::observedCount(catalog.learnedTypes(), camera.id));
    return card;
}

} // namespace orlentis
