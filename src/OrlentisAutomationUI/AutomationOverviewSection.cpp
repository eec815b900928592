#include "OrlentisAutomationUI/AutomationOverviewSection.h"

#include "OrlentisAutomation/AutomationSummaries.h"
#include "OrlentisAutomation/AutomationTexts.h"
#include "OrlentisAutomation/CameraEventsPresentation.h"
#include "OrlentisAutomationUI/AutomationWidgets.h"
#include "OrlentisAutomationUI/CameraActionHistoryRows.h"
#include "OrlentisAutomationUI/CatalogErrorCard.h"

#include "CameraSupport/TypedName.h"
#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/DesignAlert.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/ElidedLabel.h"
#include "OrlentisDesign/LibraryCardSurface.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/SymbolView.h"
#include "OrlentisDesign/ToggleSwitch.h"
#include "OrlentisDesign/WidgetRetirement.h"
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
#include <QSet>
#include <QSignalBlocker>
#include <QTimer>

namespace orlentis {

namespace {

void setPillTitle(WorkspacePill* pill, const QString& title)
{
    if (pill->title() != title)
        pill->setTitle(title);
}

} // namespace

// One automation's card; `update` shows the rule's current state in the widgets it has. Its
// buttons act on the rule it shows now, so the section connects them to `rule()`.
class OverviewAutomationCard final : public LibraryCardSurface {
public:
    OverviewAutomationCard()
    {
        setObjectName(QStringLiteral("automation.automationCard"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(20, 18, 20, 16);
        layout->setSpacing(14);

        auto* header = new QHBoxLayout;
        header->setSpacing(14);
        m_icon = new WorkspaceIcon(QString(), LibraryPalette::accent(), 42);
        header->addWidget(m_icon, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        // Names take one line each: a long one is shortened and shown whole in the tooltip.
        m_camera = new ElidedLabel(QString(), TextStyle::footnote);
        m_camera->setElideMode(Qt::ElideRight);
        m_camera->setForeground(Foreground::secondary);
        texts->addWidget(m_camera);
        m_title = new ElidedLabel(QString(), TextStyle::title3);
        m_title->setTextStyle(TextStyle::title3, QFont::Bold);
        m_title->setElideMode(Qt::ElideRight);
        m_title->setObjectName(QStringLiteral("automation.automationCard.title"));
        texts->addWidget(m_title);
        m_caption = new DesignLabel(QString(), TextStyle::footnote);
        m_caption->setObjectName(QStringLiteral("automation.automationCard.caption"));
        m_caption->setForeground(Foreground::secondary);
        m_caption->setWrapping(true);
        texts->addWidget(m_caption);
        header->addLayout(texts, 1);
        m_switch = new ToggleSwitch;
        m_switch->setObjectName(QStringLiteral("automation.automationCard.switch"));
        m_switch->setCheckable(true);
        header->addWidget(m_switch, 0, Qt::AlignTop);
        layout->addLayout(header);

        auto* actionsRow = new QHBoxLayout;
        actionsRow->setSpacing(10);
        auto* turn = new SymbolView(QStringLiteral("arrow.turn.down.right"), TextStyle::subheadline);
        turn->setForeground(Foreground::secondary);
        actionsRow->addWidget(turn, 0, Qt::AlignTop);
        m_actionList = new QVBoxLayout;
        m_actionList->setSpacing(6);
        actionsRow->addLayout(m_actionList, 1);
        layout->addLayout(actionsRow);

        auto* footer = new QHBoxLayout;
        m_state = new WorkspacePill(QString(), QString(), LibraryPalette::accent());
        m_state->setObjectName(QStringLiteral("automation.automationCard.state"));
        footer->addWidget(m_state);
        footer->addStretch(1);
        // A rule whose camera left the library can no longer be edited, only deleted.
        m_delete = new WorkspaceButton(QStringLiteral("Delete automation"), WorkspaceButtonRole::destructive);
        m_delete->setObjectName(QStringLiteral("automation.automationCard.delete"));
        m_delete->setSymbol(QStringLiteral("trash"));
        footer->addWidget(m_delete);
        m_edit = new WorkspaceButton(QStringLiteral("Edit automation"), WorkspaceButtonRole::link);
        m_edit->setObjectName(QStringLiteral("automation.automationCard.edit"));
        m_edit->setSymbol(QStringLiteral("arrow.right"));
        footer->addWidget(m_edit);
        layout->addLayout(footer);
    }

    const CameraEventRule& rule() const { return m_rule; }
    QString title() const { return m_title->text(); }
    ToggleSwitch* toggle() const { return m_switch; }
    WorkspaceButton* editButton() const { return m_edit; }
    WorkspaceButton* deleteButton() const { return m_delete; }

    void update(const CameraEventRule& rule, const automation::AutomationCardSummary& summary)
    {
        m_rule = rule;
        setAccessibleName(summary.title);
        if (m_icon->symbol() != summary.symbol)
            m_icon->setSymbol(summary.symbol);
        m_camera->setText(summary.cameraName);
        m_title->setText(summary.title);
        setLabelText(m_caption, summary.caption);
        // A rule whose camera left the library runs no more: its switch shows it off and stays put.
        const bool running = rule.enabled && !summary.cameraRemoved;
        {
            // Shows the stored state only: a press in progress finishes as the person meant it.
            const QSignalBlocker blocker(m_switch);
            m_switch->setChecked(running);
        }
        m_switch->setEnabled(!summary.cameraRemoved);
        m_switch->setAccessibleName(QStringLiteral("Enable ") + summary.title);
        if (running != m_shownEnabled || m_state->title().isEmpty()) {
            m_shownEnabled = running;
            m_state->setTitle(running ? QStringLiteral("Enabled") : QStringLiteral("Paused"));
            m_state->setTint(running ? LibraryPalette::accent() : Appearance::shared().foreground(Foreground::secondary));
        }
        m_delete->setAccessibleName(QStringLiteral("Delete ") + summary.title);
        m_delete->setVisible(summary.cameraRemoved);
        m_edit->setVisible(!summary.cameraRemoved);
        updateActions(summary.actions);
    }

private:
    // The lines are made again only when the actions listed change, not on every publish.
    void updateActions(const QList<CameraActionDefinition>& actions)
    {
        QList<std::pair<QString, QString>> lines;
        for (const CameraActionDefinition& action : actions)
            lines.append({actionKindSymbol(action.kind), TypedName::display(action.name)});
        if (m_actionsShown && lines == m_shownActions)
            return;
        m_actionsShown = true;
        m_shownActions = lines;
        retireLayoutItems(m_actionList);
        if (lines.isEmpty()) {
            auto* none = new DesignLabel(QStringLiteral("No actions assigned"), TextStyle::subheadline);
            none->setForeground(Foreground::secondary);
            m_actionList->addWidget(none);
        }
        for (const auto& [symbolName, actionName] : std::as_const(lines)) {
            auto* line = new QWidget;
            auto* lineLayout = new QHBoxLayout(line);
            lineLayout->setContentsMargins(0, 0, 0, 0);
            lineLayout->setSpacing(6);
            auto* symbol = new SymbolView(symbolName, TextStyle::subheadline);
            symbol->setColor(LibraryPalette::accent());
            lineLayout->addWidget(symbol);
            auto* name = new ElidedLabel(actionName, TextStyle::subheadline);
            name->setElideMode(Qt::ElideRight);
            name->setObjectName(QStringLiteral("automation.automationCard.action"));
            lineLayout->addWidget(name, 1);
            m_actionList->addWidget(line);
        }
    }

    CameraEventRule m_rule;
    WorkspaceIcon* m_icon = nullptr;
    ElidedLabel* m_camera = nullptr;
    ElidedLabel* m_title = nullptr;
    DesignLabel* m_caption = nullptr;
    ToggleSwitch* m_switch = nullptr;
    QVBoxLayout* m_actionList = nullptr;
    bool m_actionsShown = false;
    QList<std::pair<QString, QString>> m_shownActions;
    WorkspacePill* m_state = nullptr;
    bool m_shownEnabled = false;
    WorkspaceButton* m_edit = nullptr;
    WorkspaceButton* m_delete = nullptr;
};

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
    QList<ToggleSwitch*> shown;
    for (int i = 0; m_cardColumn && i < m_cardColumn->count(); ++i) {
        if (auto* card = dynamic_cast<OverviewAutomationCard*>(m_cardColumn->itemAt(i)->widget()))
            shown.append(card->toggle());
    }
    return shown;
}

void AutomationOverviewSection::fillBody(QVBoxLayout* body)
{
    m_error = new CatalogErrorCard;
    body->addWidget(m_error);

    auto* pills = new QHBoxLayout;
    pills->setSpacing(10);
    m_enabledPill = new WorkspacePill(QString(), QStringLiteral("bolt"), LibraryPalette::accent());
    m_enabledPill->setObjectName(QStringLiteral("automation.enabledPill"));
    pills->addWidget(m_enabledPill);
    m_monitoredPill = new WorkspacePill(QString(), QStringLiteral("dot.radiowaves.left.and.right"),
                                        Appearance::shared().foreground(Foreground::secondary));
    m_monitoredPill->setObjectName(QStringLiteral("automation.monitoredPill"));
    pills->addWidget(m_monitoredPill);
    pills->addStretch(1);
    body->addLayout(pills);

    auto* columns = new QWidget;
    m_columns = new QBoxLayout(QBoxLayout::TopToBottom, columns);
    m_columns->setContentsMargins(0, 0, 0, 0);
    m_columns->setSpacing(AutomationWorkspaceModel::kOverviewColumnSpacing);

    auto* automations = new QWidget;
    automations->setObjectName(QStringLiteral("automation.automationsColumn"));
    m_cardColumn = new QVBoxLayout(automations);
    m_cardColumn->setContentsMargins(0, 0, 0, 0);
    m_cardColumn->setSpacing(16);
    m_empty = new WorkspaceEmptyState(
        QStringLiteral("Create your first automation"),
        QStringLiteral("Choose a camera, find an event, and connect the actions you want to run."), QStringLiteral("bolt"),
        QStringLiteral("Choose a camera"), [model = QPointer(context().model)] {
            if (model)
                model->navigate(WorkspaceSection::cameras);
        });
    m_cardColumn->addWidget(m_empty);
    m_cardColumn->addStretch(1);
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
    updateBody();
}

void AutomationOverviewSection::updateBody()
{
    const CameraAutomationCatalog& catalog = *context().catalog;
    m_error->setMessage(context().errorText());
    setPillTitle(m_enabledPill, automation::enabledCountText(catalog.rules(), context().cameras));
    setPillTitle(m_monitoredPill, automation::monitoredCountText(catalog.monitoredCameraIDs()));
    updateCards();
    const bool ran = !catalog.history().isEmpty();
    m_recentRuns->setHistory(automation::recentRuns(catalog.history()), context().cameras);
    m_recentRuns->setVisible(ran);
    m_activityNote->setVisible(!ran);
}

void AutomationOverviewSection::updateCards()
{
    const auto& rules = context().catalog->rules();
    QSet<QUuid> kept;
    for (const CameraEventRule& rule : rules)
        kept.insert(rule.id);
    // A card may be the one whose switch or question removed its rule: it goes from the event loop.
    retireWidgetsNotIn(m_cards, kept, m_cardColumn);
    QList<QWidget*> cards;
    for (const CameraEventRule& rule : rules)
        cards.append(automationCard(rule));
    placeRows(m_cardColumn, cards);
    m_empty->setVisible(rules.isEmpty());
}

OverviewAutomationCard* AutomationOverviewSection::automationCard(const CameraEventRule& rule)
{
    const CameraAutomationCatalog& catalog = *context().catalog;
    const auto summary = automation::automationCard(rule, catalog.assignments(), catalog.actions(),
                                                    catalog.learnedTypes(), context().cameras);
    OverviewAutomationCard* card = m_cards.value(rule.id);
    if (!card) {
        card = new OverviewAutomationCard;
        // Each change saves the rule the card shows when it is handled, after the click.
        connect(card->toggle(), &QAbstractButton::toggled, card,
                [card, catalog = QPointer(context().catalog), report = context().reportEdit](bool on) {
                    CameraEventRule changed = card->rule();
                    changed.enabled = on;
                    QTimer::singleShot(0, catalog.data(), [catalog, report, changed] {
                        if (!catalog)
                            return;
                        const auto result = catalog->upsertRule(changed);
                        if (report)
                            report(result);
                    });
                });
        // The alert opens from the event loop: a publish meanwhile may update this card.
        connect(card->deleteButton(), &QAbstractButton::clicked, card, [this, card] {
            QTimer::singleShot(0, this, [this, rule = card->rule(), title = card->title()] { askToDelete(rule, title); });
        });
        connect(card->editButton(), &QAbstractButton::clicked, card, [card, model = QPointer(context().model)] {
            if (model)
                model->navigate(AutomationDestination(card->rule()));
        });
        m_cards.insert(rule.id, card);
    }
    card->update(rule, summary);
    return card;
}

void AutomationOverviewSection::askToDelete(const CameraEventRule& rule, const QString& title)
{
    if (m_alert)
        return;
    QMessageBox* box = DesignAlert::create(*this, QStringLiteral("automation.overview.deleteAlert"),
                                           QStringLiteral("Delete automation?"),
                                           automation::ruleDeletionMessage(title));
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
        const bool cameraRemoved = !automation::hasCamera(rule, context().cameras);
        QTimer::singleShot(0, this, [catalog = QPointer(context().catalog), report = context().reportEdit, rule,
                                     cameraRemoved] {
            if (!catalog)
                return;
            const auto result = catalog->deleteRule(rule);
            // The removed camera's event types were kept for its rules only.
            if (result && cameraRemoved)
                (void)catalog->forgetCamera(rule.cameraID);
            if (report)
                report(result);
        });
    });
    m_alert = box;
    box->open();
}

QWidget* AutomationOverviewSection::recentActivityPanel()
{
    auto* panel = new WorkspacePanel(QStringLiteral("Recent activity"), QStringLiteral("See what ran, and what needs attention."));
    panel->setObjectName(QStringLiteral("automation.recentActivity"));
    m_activityNote = new DesignLabel(QStringLiteral("When an action runs, its result appears here."), TextStyle::subheadline);
    m_activityNote->setForeground(Foreground::secondary);
    m_activityNote->setWrapping(true);
    panel->addWidget(m_activityNote);
    m_recentRuns = new CameraActionHistoryRows([model = QPointer(context().model)](const CameraActionExecution& execution) {
        if (model)
            model->navigate(AutomationDestination(execution));
    });
    panel->addWidget(m_recentRuns);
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
