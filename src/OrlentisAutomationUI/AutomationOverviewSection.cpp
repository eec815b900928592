#include "OrlentisAutomationUI/AutomationOverviewSection.h"

#include "OrlentisAutomation/AutomationSummaries.h"
#include "OrlentisAutomation/AutomationTexts.h"
#include "OrlentisAutomation/CameraEventsPresentation.h"
#include "OrlentisAutomationUI/AutomationWidgets.h"
#include "OrlentisAutomationUI/CameraActionHistoryRows.h"
#include "OrlentisAutomationUI/CatalogErrorCard.h"

#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/DesignAlert.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/ElidedLabel.h"
#include "OrlentisDesign/LibraryCardSurface.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/SymbolView.h"
#include "OrlentisDesign/ToggleSwitch.h"
#include "OrlentisDesign/WorkspaceButton.h"
#include "OrlentisDesign/WorkspaceEmptyState.h"
#include "OrlentisDesign/WorkspaceIcon.h"
#include "OrlentisDesign/WorkspacePageHeader.h"
#include "OrlentisDesign/WorkspacePanel.h"
#include "OrlentisDesign/WorkspacePill.h"

#include <QBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>

namespace orlentis {

AutomationOverviewSection::AutomationOverviewSection(AutomationSectionContext context, QWidget* parent)
    : AutomationSectionPage(std::move(context), parent)
{
    setObjectName(QStringLiteral("automation.overview"));
    auto* create = new WorkspaceButton(QStringLiteral("Create automation"), WorkspaceButtonRole::prominent);
    create->setObjectName(QStringLiteral("automation.createAutomation"));
    create->setSymbol(QStringLiteral("plus"));
    create->setControlSize(ControlSize::large);
    connect(create, &QAbstractButton::clicked, this, [this] { this->context().model->navigate(WorkspaceSection::cameras); });
    addWidget(new WorkspacePageHeader(QStringLiteral("Your automations"), QStringLiteral("Connect camera events to actions."),
                                      QStringLiteral("bolt"), {}, QStringLiteral("Back"), create));
    finishHeader();
}

QList<ToggleSwitch*> AutomationOverviewSection::switches() const
{
    return body() ? body()->findChildren<ToggleSwitch*>() : QList<ToggleSwitch*>();
}

void AutomationOverviewSection::fillBody(QVBoxLayout* body)
{
    const CameraAutomationCatalog& catalog = *context().catalog;
    if (const QString error = context().errorText(); !error.isEmpty()) {
        auto* card = new CatalogErrorCard;
        body->addWidget(card);
        card->setMessage(error);
    }

    auto* pills = new QHBoxLayout;
    pills->setSpacing(10);
    auto* enabled = new WorkspacePill(automation::enabledCountText(catalog.rules()), QStringLiteral("bolt"),
                                      LibraryPalette::accent());
    enabled->setObjectName(QStringLiteral("automation.enabledPill"));
    pills->addWidget(enabled);
    auto* monitored = new WorkspacePill(automation::monitoredCountText(catalog.monitoredCameraIDs()),
                                        QStringLiteral("dot.radiowaves.left.and.right"),
                                        Appearance::shared().foreground(Foreground::secondary));
    monitored->setObjectName(QStringLiteral("automation.monitoredPill"));
    pills->addWidget(monitored);
    pills->addStretch(1);
    body->addLayout(pills);

    auto* columns = new QWidget;
    m_columns = new QBoxLayout(QBoxLayout::TopToBottom, columns);
    m_columns->setContentsMargins(0, 0, 0, 0);
    m_columns->setSpacing(AutomationWorkspaceModel::kOverviewColumnSpacing);

    auto* automations = new QWidget;
    automations->setObjectName(QStringLiteral("automation.automationsColumn"));
    auto* automationsLayout = new QVBoxLayout(automations);
    automationsLayout->setContentsMargins(0, 0, 0, 0);
    automationsLayout->setSpacing(16);
    if (catalog.rules().isEmpty()) {
        automationsLayout->addWidget(new WorkspaceEmptyState(
            QStringLiteral("Create your first automation"),
            QStringLiteral("Choose a camera, find an event, and connect the actions you want to run."),
            QStringLiteral("bolt"), QStringLiteral("Choose a camera"),
            [model = QPointer(context().model)] {
                if (model)
                    model->navigate(WorkspaceSection::cameras);
            }));
    } else {
        for (const CameraEventRule& rule : catalog.rules())
            automationsLayout->addWidget(automationCard(rule));
    }
    automationsLayout->addStretch(1);
    m_columns->addWidget(automations, 1);

    m_side = new QWidget;
    m_side->setObjectName(QStringLiteral("automation.sideColumn"));
    auto* side = new QVBoxLayout(m_side);
    side->setContentsMargins(0, 0, 0, 0);
    side->setSpacing(16);
    side->addWidget(recentActivityPanel());
    side->addWidget(reusableActionsPanel());
    side->addStretch(1);
    m_columns->addWidget(m_side);
    body->addWidget(columns);
    updateColumns();
}

QWidget* AutomationOverviewSection::automationCard(const CameraEventRule& rule)
{
    const CameraAutomationCatalog& catalog = *context().catalog;
    const auto summary = automation::automationCard(rule, catalog.assignments(), catalog.actions(),
                                                    catalog.learnedTypes(), context().cameras);
    auto* card = new LibraryCardSurface;
    card->setObjectName(QStringLiteral("automation.automationCard"));
    card->setAccessibleName(summary.title);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(14);

    auto* header = new QHBoxLayout;
    header->setSpacing(14);
    header->addWidget(new WorkspaceIcon(summary.symbol, LibraryPalette::accent(), 42), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // Names take one line each: a long one is shortened and shown whole in the tooltip.
    auto* camera = new ElidedLabel(summary.cameraName, TextStyle::footnote);
    camera->setElideMode(Qt::ElideRight);
    camera->setForeground(Foreground::secondary);
    texts->addWidget(camera);
    auto* title = new ElidedLabel(summary.title, TextStyle::title3);
    title->setTextStyle(TextStyle::title3, QFont::Bold);
    title->setElideMode(Qt::ElideRight);
    title->setObjectName(QStringLiteral("automation.automationCard.title"));
    texts->addWidget(title);
    auto* caption = new DesignLabel(summary.caption, TextStyle::footnote);
    caption->setObjectName(QStringLiteral("automation.automationCard.caption"));
    caption->setForeground(Foreground::secondary);
    caption->setWrapping(true);
    texts->addWidget(caption);
    header->addLayout(texts, 1);
    auto* toggle = new ToggleSwitch;
    toggle->setObjectName(QStringLiteral("automation.automationCard.switch"));
    toggle->setCheckable(true);
    toggle->setChecked(rule.enabled);
    toggle->setAccessibleName(QStringLiteral("Enable ") + summary.title);
    // Each change saves the copy of the rule taken now, after the click has been handled.
    connect(toggle, &QAbstractButton::toggled, this,
            [catalog = QPointer(context().catalog), report = context().reportEdit, rule](bool on) {
                CameraEventRule changed = rule;
                changed.enabled = on;
                QTimer::singleShot(0, catalog.data(), [catalog, report, changed] {
                    if (!catalog)
                        return;
                    const auto result = catalog->upsertRule(changed);
                    if (report)
                        report(result);
                });
            });
    header->addWidget(toggle, 0, Qt::AlignTop);
    layout->addLayout(header);

    auto* actionsRow = new QHBoxLayout;
    actionsRow->setSpacing(10);
    auto* turn = new SymbolView(QStringLiteral("arrow.turn.down.right"), TextStyle::subheadline);
    turn->setForeground(Foreground::secondary);
    actionsRow->addWidget(turn, 0, Qt::AlignTop);
    auto* actionList = new QVBoxLayout;
    actionList->setSpacing(6);
    if (summary.actions.isEmpty()) {
        auto* none = new DesignLabel(QStringLiteral("No actions assigned"), TextStyle::subheadline);
        none->setForeground(Foreground::secondary);
        actionList->addWidget(none);
    }
    for (const CameraActionDefinition& action : summary.actions) {
        auto* line = new QHBoxLayout;
        line->setSpacing(6);
        auto* symbol = new SymbolView(actionKindSymbol(action.kind), TextStyle::subheadline);
        symbol->setColor(LibraryPalette::accent());
        line->addWidget(symbol);
        auto* name = new ElidedLabel(action.name, TextStyle::subheadline);
        name->setElideMode(Qt::ElideRight);
        name->setObjectName(QStringLiteral("automation.automationCard.action"));
        line->addWidget(name, 1);
        actionList->addLayout(line);
    }
    actionsRow->addLayout(actionList, 1);
    layout->addLayout(actionsRow);

    auto* footer = new QHBoxLayout;
    auto* pill = rule.enabled ? new WorkspacePill(QStringLiteral("Enabled"), QString(), LibraryPalette::accent())
                              : new WorkspacePill(QStringLiteral("Paused"), QString(),
                                                  Appearance::shared().foreground(Foreground::secondary));
    pill->setObjectName(QStringLiteral("automation.automationCard.state"));
    footer->addWidget(pill);
    footer->addStretch(1);
    if (summary.cameraRemoved) {
        // Its editor needs the camera; what is left to do with it is to delete it.
        auto* remove = new WorkspaceButton(QStringLiteral("Delete automation"), WorkspaceButtonRole::destructive);
        remove->setObjectName(QStringLiteral("automation.automationCard.delete"));
        remove->setSymbol(QStringLiteral("trash"));
        remove->setAccessibleName(QStringLiteral("Delete ") + summary.title);
        // The alert opens from the event loop: a publish meanwhile may redraw this card.
        connect(remove, &QAbstractButton::clicked, this, [this, rule, title = summary.title] {
            QTimer::singleShot(0, this, [this, rule, title] { askToDelete(rule, title); });
        });
        footer->addWidget(remove);
    } else {
        auto* edit = new WorkspaceButton(QStringLiteral("Edit automation"), WorkspaceButtonRole::link);
        edit->setObjectName(QStringLiteral("automation.automationCard.edit"));
        edit->setSymbol(QStringLiteral("arrow.right"));
        connect(edit, &QAbstractButton::clicked, this,
                [model = QPointer(context().model), rule] {
                    if (model)
                        model->navigate(AutomationDestination(rule));
                });
        footer->addWidget(edit);
    }
    layout->addLayout(footer);
    return card;
}

void AutomationOverviewSection::askToDelete(const CameraEventRule& rule, const QString& title)
{
    if (m_alert)
        return;
    auto* box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("automation.overview.deleteAlert"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setTextFormat(Qt::PlainText);
    box->setText(QStringLiteral("Delete automation?"));
    box->setInformativeText(automation::ruleDeletionMessage(title));
    QPushButton* remove = box->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("automation.overview.confirmDelete"));
    QPushButton* cancel = box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    DesignAlert::style(*box);
    DesignAlert::markDestructive(*remove);
    // Any dismissal but "Delete" leaves the catalog as it is.
    connect(box, &QMessageBox::finished, this, [this, box, remove, rule] {
        if (box->clickedButton() != remove)
            return;
        QTimer::singleShot(0, this, [catalog = QPointer(context().catalog), report = context().reportEdit, rule] {
            if (!catalog)
                return;
            const auto result = catalog->deleteRule(rule);
            if (report)
                report(result);
        });
    });
    m_alert = box;
    box->open();
}

QWidget* AutomationOverviewSection::recentActivityPanel()
{
    const CameraAutomationCatalog& catalog = *context().catalog;
    auto* panel = new WorkspacePanel(QStringLiteral("Recent activity"), QStringLiteral("See what ran, and what needs attention."));
    panel->setObjectName(QStringLiteral("automation.recentActivity"));
    if (catalog.history().isEmpty()) {
        auto* note = new DesignLabel(QStringLiteral("When an action runs, its result appears here."), TextStyle::subheadline);
        note->setForeground(Foreground::secondary);
        note->setWrapping(true);
        panel->addWidget(note);
    } else {
        panel->addWidget(new CameraActionHistoryRows(
            automation::recentRuns(catalog.history()), context().cameras, context().devices,
            [model = QPointer(context().model)](const CameraActionExecution& execution) {
                if (model)
                    model->navigate(AutomationDestination(execution));
            }));
    }
    auto* all = new WorkspaceButton(QStringLiteral("View all activity"), WorkspaceButtonRole::link);
    all->setObjectName(QStringLiteral("automation.viewAllActivity"));
    connect(all, &QAbstractButton::clicked, this, [model = QPointer(context().model)] {
        if (model)
            model->navigate(WorkspaceSection::activity);
    });
    panel->addWidget(all, Qt::AlignLeft);
    return panel;
}

QWidget* AutomationOverviewSection::reusableActionsPanel()
{
    auto* panel = new WorkspacePanel(QStringLiteral("Reusable actions"));
    panel->setObjectName(QStringLiteral("automation.reusableActions"));
    auto* note = new DesignLabel(QStringLiteral("Create a response once, then reuse it for any event."), TextStyle::subheadline);
    note->setForeground(Foreground::secondary);
    note->setWrapping(true);
    panel->addWidget(note);
    auto* icons = new QHBoxLayout;
    icons->setSpacing(10);
    for (const CameraActionKind kind : kAllCameraActionKinds)
        icons->addWidget(new WorkspaceIcon(actionKindSymbol(kind), LibraryPalette::accent(), 38));
    icons->addStretch(1);
    auto* iconRow = new QWidget;
    iconRow->setLayout(icons);
    icons->setContentsMargins(0, 0, 0, 0);
    panel->addWidget(iconRow);
    auto* browse = new WorkspaceButton(QStringLiteral("Browse actions"), WorkspaceButtonRole::link);
    browse->setObjectName(QStringLiteral("automation.browseActions"));
    connect(browse, &QAbstractButton::clicked, this, [model = QPointer(context().model)] {
        if (model)
            model->navigate(WorkspaceSection::actions);
    });
    panel->addWidget(browse, Qt::AlignLeft);
    return panel;
}

void AutomationOverviewSection::resizeEvent(QResizeEvent* event)
{
    AutomationSectionPage::resizeEvent(event);
    updateColumns();
}

void AutomationOverviewSection::updateColumns()
{
    if (!m_columns || !m_side)
        return;
    m_sideBySide = AutomationWorkspaceModel::overviewSideBySide(width());
    m_columns->setDirection(m_sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    if (m_sideBySide) {
        m_side->setFixedWidth(AutomationWorkspaceModel::kOverviewSideColumnWidth);
    } else {
        m_side->setMinimumWidth(0);
        m_side->setMaximumWidth(QWIDGETSIZE_MAX);
    }
}

} // namespace orlentis
