#include "OrlentisAutomationUI/ActionsLibrarySection.h"

#include "OrlentisAutomation/AutomationSummaries.h"
#include "OrlentisAutomation/AutomationTexts.h"
#include "OrlentisAutomationUI/AutomationWidgets.h"

#include "Models/CameraActionTimeout.h"
#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/LibraryPalette.h"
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
    return m_grid ? m_grid->cells() : QList<QWidget*>();
}

void ActionsLibrarySection::fillBody(QVBoxLayout* body)
{
    const CameraAutomationCatalog& catalog = *context().catalog;
    if (const QString error = context().errorText(); !error.isEmpty())
        body->addWidget(catalogErrorCard(error));
    m_search = nullptr;
    if (!catalog.actions().isEmpty()) {
        m_search = new AutomationSearchField(QStringLiteral("Find an action"), context().model->search(),
                                             [model = QPointer(context().model)](const QString& text) {
                                                 if (model)
                                                     model->setSearch(text);
                                             });
        body->addWidget(m_search, 0, Qt::AlignLeft);
    } else {
        auto* heading = new DesignLabel(QStringLiteral("What should happen?"), TextStyle::title2);
        heading->setTextStyle(TextStyle::title2, QFont::Bold);
        heading->setHeading(true);
        body->addWidget(heading);
    }
    m_gridHost = new QWidget;
    auto* host = new QVBoxLayout(m_gridHost);
    host->setContentsMargins(0, 0, 0, 0);
    body->addWidget(m_gridHost);
    updateGrid();
}

void ActionsLibrarySection::updateGrid()
{
    if (!m_gridHost)
        return;
    auto* host = static_cast<QVBoxLayout*>(m_gridHost->layout());
    retireLayoutItems(host);
    const CameraAutomationCatalog& catalog = *context().catalog;
    WorkspaceGrid* grid = nullptr;
    if (catalog.actions().isEmpty()) {
        grid = new WorkspaceGrid(workspaceGridColumns(250, 20), Qt::AlignHCenter | Qt::AlignTop, 20);
        for (const CameraActionKind kind : kAllCameraActionKinds) {
            const CameraActionDefinition sample(QUuid::createUuid(), automation::kindSampleName(kind), kind);
            grid->addWidget(actionCard(sample, true));
        }
    } else {
        grid = new WorkspaceGrid(workspaceGridColumns(270, 20), Qt::AlignHCenter | Qt::AlignTop, 20);
        for (const CameraActionDefinition& action : automation::filteredActions(catalog.actions(), context().model->search()))
            grid->addWidget(actionCard(action, false));
    }
    grid->setObjectName(QStringLiteral("automation.actionsGrid"));
    host->addWidget(grid);
    m_grid = grid;
}

QWidget* ActionsLibrarySection::actionCard(const CameraActionDefinition& action, bool isTemplate)
{
    auto* card = new AutomationCardButton(AutomationCardButton::Style::card);
    card->setObjectName(isTemplate ? QStringLiteral("automation.kindCard") : QStringLiteral("automation.actionCard"));
    card->setAccessibleName(action.name);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(20, 20, 20, 18);
    layout->setSpacing(14);

    auto* top = new QHBoxLayout;
    top->addWidget(new WorkspaceIcon(actionKindSymbol(action.kind), LibraryPalette::accent(), 52));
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
    auto* name = new DesignLabel(action.name, TextStyle::title3);
    name->setTextStyle(TextStyle::title3, QFont::Bold);
    name->setObjectName(QStringLiteral("automation.actionCard.name"));
    name->setWrapping(true);
    texts->addWidget(name);
    auto* summary = new DesignLabel(actionSummary(action), TextStyle::subheadline);
    summary->setObjectName(QStringLiteral("automation.actionCard.summary"));
    summary->setForeground(Foreground::secondary);
    summary->setWrapping(true);
    summary->setMaximumHeight(2 * summary->fontMetrics().lineSpacing() + 2);
    texts->addWidget(summary);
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
        auto* timeout = new DesignLabel(CameraActionTimeout::description(action.repeatTimeoutSeconds), TextStyle::footnote);
        timeout->setObjectName(QStringLiteral("automation.actionCard.timeout"));
        timeout->setForeground(Foreground::secondary);
        bottom->addWidget(timeout);
        bottom->addStretch(1);
        auto* uses = new DesignLabel(countText(automation::useCount(context().catalog->assignments(), action.id),
                                               QStringLiteral("use")),
                                     TextStyle::footnote);
        uses->setObjectName(QStringLiteral("automation.actionCard.uses"));
        uses->setForeground(Foreground::secondary);
        bottom->addWidget(uses);
        layout->addLayout(bottom);

        card->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(card, &QWidget::customContextMenuRequested, card,
                [card, action, model = QPointer(context().model)](const QPoint& at) {
                    QMenu menu(card);
                    QAction* remove = menu.addAction(QStringLiteral("Delete action"));
                    remove->setObjectName(QStringLiteral("automation.deleteAction"));
                    if (menu.exec(card->mapToGlobal(at)) == remove && model)
                        model->requestDeletion(action);
                });
    }
    card->finish();
    const CameraActionDefinition opened = isTemplate ? newAction(action.kind) : action;
    connect(card, &QAbstractButton::clicked, this, [model = QPointer(context().model), opened, isTemplate] {
        if (!model)
            return;
        // A kind card starts a fresh action each time, never the sample it shows.
        model->navigate(AutomationDestination(isTemplate ? newAction(opened.kind) : opened));
    });
    return card;
}

} // namespace orlentis
