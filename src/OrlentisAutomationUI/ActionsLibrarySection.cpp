#include "OrlentisAutomationUI/ActionsLibrarySection.h"

#include "OrlentisAutomation/AutomationSummaries.h"
#include "OrlentisAutomation/AutomationTexts.h"
#include "OrlentisAutomationUI/AutomationWidgets.h"
#include "OrlentisAutomationUI/CatalogErrorCard.h"

#include "CameraSupport/TypedName.h"
#include "Models/CameraActionTimeout.h"
#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/ElidedLabel.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/PageFocus.h"
#include "OrlentisDesign/SymbolView.h"
#include "OrlentisDesign/WidgetRetirement.h"
#include "OrlentisDesign/WorkspaceButton.h"
#include "OrlentisDesign/WorkspaceGrid.h"
#include "OrlentisDesign/WorkspaceIcon.h"
#include "OrlentisDesign/WorkspacePageHeader.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>

namespace orlentis {

CameraActionDefinition newAction(CameraActionKind kind)
{
    return CameraActionDefinition(QUuid::createUuid(), QString(), kind);
}

// The card of one action of the library, or of a kind while the library is empty; `update` shows
// the action's current values in the widgets it has.
class ActionLibraryCard final : public AutomationCardButton {
public:
    ActionLibraryCard(const CameraActionDefinition& action, bool isTemplate)
        : AutomationCardButton(AutomationCardButton::Style::card)
        , m_action(action)
    {
        setObjectName(isTemplate ? QStringLiteral("automation.kindCard") : QStringLiteral("automation.actionCard"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(20, 20, 20, 18);
        layout->setSpacing(14);

        auto* top = new QHBoxLayout;
        m_icon = new WorkspaceIcon(actionKindSymbol(action.kind), LibraryPalette::accent(), 52);
        top->addWidget(m_icon);
        top->addStretch(1);
        auto* corner = new SymbolView(isTemplate ? QStringLiteral("plus") : QStringLiteral("arrow.up.right"), TextStyle::body);
        corner->setForeground(Foreground::tertiary);
        top->addWidget(corner, 0, Qt::AlignTop);
        layout->addLayout(top);

        auto* textBlock = new QWidget;
        textBlock->setMinimumHeight(66);
        auto* texts = new QVBoxLayout(textBlock);
        texts->setContentsMargins(0, 0, 0, 0);
        texts->setSpacing(4);
        // One line: a long name is shortened and shown whole in the tooltip.
        m_name = new ElidedLabel(QString(), TextStyle::title3);
        m_name->setTextStyle(TextStyle::title3, QFont::Bold);
        m_name->setElideMode(Qt::ElideRight);
        m_name->setObjectName(QStringLiteral("automation.actionCard.name"));
        texts->addWidget(m_name);
        m_summary = new DesignLabel(QString(), TextStyle::subheadline);
        m_summary->setObjectName(QStringLiteral("automation.actionCard.summary"));
        m_summary->setForeground(Foreground::secondary);
        m_summary->setWrapping(true);
        m_summary->setMaximumHeight(2 * m_summary->fontMetrics().lineSpacing() + 2);
        texts->addWidget(m_summary);
        texts->addStretch(1);
        layout->addWidget(textBlock);

        if (!isTemplate) {
            auto* divider = new QFrame;
            divider->setFrameShape(QFrame::HLine);
            divider->setFixedHeight(1);
            QColor line = Appearance::shared().separator();
            line.setAlphaF(line.alphaF() * 0.5f);
            divider->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(line.name(QColor::HexArgb)));
            layout->addWidget(divider);

            auto* bottom = new QHBoxLayout;
            bottom->setSpacing(6);
            auto* clock = new SymbolView(QStringLiteral("clock"), TextStyle::footnote);
            clock->setForeground(Foreground::secondary);
            bottom->addWidget(clock);
            m_timeout = new DesignLabel(QString(), TextStyle::footnote);
            m_timeout->setObjectName(QStringLiteral("automation.actionCard.timeout"));
            m_timeout->setForeground(Foreground::secondary);
            bottom->addWidget(m_timeout);
            bottom->addStretch(1);
            m_uses = new DesignLabel(QString(), TextStyle::footnote);
            m_uses->setObjectName(QStringLiteral("automation.actionCard.uses"));
            m_uses->setForeground(Foreground::secondary);
            bottom->addWidget(m_uses);
            layout->addLayout(bottom);
        }
        finish();
        update(action, 0);
    }

    const CameraActionDefinition& action() const { return m_action; }

    void update(const CameraActionDefinition& action, qsizetype uses)
    {
        m_action = action;
        const QString name = TypedName::display(action.name);
        setAccessibleName(name);
        setProperty(PageFocus::kItemProperty, action.id.toString());
        m_icon->setSymbol(actionKindSymbol(action.kind));
        m_name->setText(name);
        setLabelText(m_summary, actionSummary(action));
        if (m_timeout)
            setLabelText(m_timeout, CameraActionTimeout::description(action.repeatTimeoutSeconds));
        if (m_uses)
            setLabelText(m_uses, countText(uses, QStringLiteral("use")));
    }

private:
    CameraActionDefinition m_action;
    WorkspaceIcon* m_icon = nullptr;
    ElidedLabel* m_name = nullptr;
    DesignLabel* m_summary = nullptr;
    DesignLabel* m_timeout = nullptr;
    DesignLabel* m_uses = nullptr;
};

ActionsLibrarySection::ActionsLibrarySection(AutomationSectionContext context, QWidget* parent)
    : AutomationSectionPage(std::move(context), parent)
{
    setObjectName(QStringLiteral("automation.actions"));
    auto* create = new WorkspaceButton(QStringLiteral("New action"), WorkspaceButtonRole::prominent);
    create->setObjectName(QStringLiteral("automation.newAction"));
    create->setSymbol(QStringLiteral("plus"));
    create->setControlSize(ControlSize::large);
    connect(create, &QAbstractButton::clicked, this,
            [this] { this->context().model->navigate(AutomationDestination(newAction(CameraActionKind::speech))); });
    addWidget(new WorkspacePageHeader(QStringLiteral("Actions"), QStringLiteral("Responses you can reuse across your cameras."),
                                      QStringLiteral("square.stack.3d.up"), {}, QStringLiteral("Back"), create));
    finishHeader();
}

QList<QWidget*> ActionsLibrarySection::cards() const
{
    if (m_kindGrid && !m_kindGrid->isHidden())
        return m_kindGrid->cells();
    return m_actionGrid ? m_actionGrid->cells() : QList<QWidget*>();
}

void ActionsLibrarySection::fillBody(QVBoxLayout* body)
{
    m_error = new CatalogErrorCard;
    body->addWidget(m_error);
    m_search = new AutomationSearchField(QStringLiteral("Find an action"), context().model->search(),
                                         [model = QPointer(context().model)](const QString& text) {
                                             if (model)
                                                 model->setSearch(text);
                                         });
    body->addWidget(m_search, 0, Qt::AlignLeft);
    m_heading = new DesignLabel(QStringLiteral("What should happen?"), TextStyle::title2);
    m_heading->setTextStyle(TextStyle::title2, QFont::Bold);
    m_heading->setHeading(true);
    body->addWidget(m_heading);

    // The kinds never change: their cards are made once, for an empty library.
    m_kindGrid = new WorkspaceGrid(workspaceGridColumns(250, 20), Qt::AlignHCenter | Qt::AlignTop, 20);
    m_kindGrid->setObjectName(QStringLiteral("automation.actionsGrid"));
    for (const CameraActionKind kind : kAllCameraActionKinds) {
        auto* card = new ActionLibraryCard(CameraActionDefinition(QUuid::createUuid(), automation::kindSampleName(kind), kind),
                                           true);
        // A kind card starts a fresh action each time, never the sample it shows.
        connect(card, &QAbstractButton::clicked, this, [model = QPointer(context().model), kind] {
            if (model)
                model->navigate(AutomationDestination(newAction(kind)));
        });
        m_kindGrid->addWidget(card);
    }
    body->addWidget(m_kindGrid);
    m_actionGrid = new WorkspaceGrid(workspaceGridColumns(270, 20), Qt::AlignHCenter | Qt::AlignTop, 20);
    m_actionGrid->setObjectName(QStringLiteral("automation.actionsGrid"));
    body->addWidget(m_actionGrid);
    updateBody();
}

void ActionsLibrarySection::updateBody()
{
    m_error->setMessage(context().errorText());
    const bool empty = context().catalog->actions().isEmpty();
    m_search->setVisible(!empty);
    m_heading->setVisible(empty);
    m_kindGrid->setVisible(empty);
    m_actionGrid->setVisible(!empty);
    updateGrid();
}

void ActionsLibrarySection::updateGrid()
{
    if (!m_actionGrid)
        return;
    const CameraAutomationCatalog& catalog = *context().catalog;
    QSet<QUuid> stored;
    for (const CameraActionDefinition& action : catalog.actions())
        stored.insert(action.id);
    // A card may be the one whose menu deleted the action: it goes from the event loop.
    retireWidgetsNotIn(m_cards, stored, [this](QWidget* card) {
        QList<QWidget*> cells = m_actionGrid->cells();
        cells.removeAll(card);
        m_actionGrid->setCells(cells);
    });
    QList<QWidget*> shown;
    for (const CameraActionDefinition& action : automation::filteredActions(catalog.actions(), context().model->search()))
        shown.append(actionCard(action));
    m_actionGrid->setCells(shown);
}

ActionLibraryCard* ActionsLibrarySection::actionCard(const CameraActionDefinition& action)
{
    const qsizetype uses = automation::useCount(context().catalog->assignments(), action.id);
    if (ActionLibraryCard* card = m_cards.value(action.id)) {
        card->update(action, uses);
        return card;
    }
    auto* card = new ActionLibraryCard(action, false);
    card->update(action, uses);
    card->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(card, &QWidget::customContextMenuRequested, card, [card, model = QPointer(context().model)](const QPoint& at) {
        const CameraActionDefinition action = card->action();
        QMenu menu;
        QAction* remove = menu.addAction(QStringLiteral("Delete action"));
        remove->setObjectName(QStringLiteral("automation.deleteAction"));
        // The card may be retired while its menu is open (another window deleted the action).
        if (menu.exec(card->mapToGlobal(at)) == remove && model)
            model->requestDeletion(action);
    });
    connect(card, &QAbstractButton::clicked, this, [card, model = QPointer(context().model)] {
        if (model)
            model->navigate(AutomationDestination(card->action()));
    });
    m_cards.insert(action.id, card);
    return card;
}

} // namespace orlentis
