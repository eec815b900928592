#include "OrlentisAutomationUI/CameraEventRuleEditorView.h"

#include "OrlentisAutomation/AutomationTexts.h"
#include "OrlentisAutomationUI/AutomationWidgets.h"
#include "OrlentisAutomationUI/CameraActionAssignmentCard.h"
#include "OrlentisAutomationUI/CameraEventConditionEditor.h"
#include "OrlentisAutomationUI/ChoiceItems.h"
#include "OrlentisAutomationUI/RuleEditorControls.h"

#include "CameraSupport/TypedName.h"
#include "NimbraCore/UnicodeText.h"
#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/ContinuousShape.h"
#include "OrlentisDesign/DesignAlert.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/DialogKeys.h"
#include "OrlentisDesign/LibraryCardSurface.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/PageFocus.h"
#include "OrlentisDesign/SymbolView.h"
#include "OrlentisDesign/ToggleSwitch.h"
#include "OrlentisDesign/WidgetRetirement.h"
#include "OrlentisDesign/WorkspaceButton.h"
#include "OrlentisDesign/WorkspaceGrid.h"
#include "OrlentisDesign/WorkspaceIcon.h"
#include "OrlentisDesign/WorkspacePage.h"
#include "OrlentisDesign/WorkspacePageHeader.h"
#include "OrlentisDesign/WorkspacePanel.h"
#include "OrlentisDesign/WorkspacePill.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace orlentis {

using namespace RuleEditorTexts;

namespace {

constexpr int kBarBreak = 520;

DesignLabel* label(const QString& text, TextStyle style, std::optional<QFont::Weight> weight = std::nullopt,
                   Foreground level = Foreground::primary)
{
    auto* result = new DesignLabel(text, style);
    if (weight)
        result->setTextStyle(style, weight);
    result->setForeground(level);
    result->setWrapping(true);
    return result;
}

QWidget* labelled(const QString& symbol, DesignLabel* text, TextStyle style, std::optional<QColor> color = {})
{
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* glyph = new SymbolView(symbol, style);
    if (color) {
        glyph->setColor(color);
        text->setColor(color);
    } else {
        glyph->setForeground(Foreground::secondary);
    }
    row->addWidget(glyph, 0, Qt::AlignTop);
    row->addWidget(text, 1);
    return box;
}

QFrame* divider()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color: rgba(127,127,127,60);"));
    return line;
}

// The unsaved-changes bar: white, or the dark blue-grey in the dark scheme, with a hairline on top.
class UnsavedBar final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const bool dark = Appearance::shared().colorScheme() == ColorScheme::dark;
        painter.fillRect(rect(), dark ? QColor::fromRgbF(0.095f, 0.11f, 0.14f) : QColor(Qt::white));
        QColor hairline = Appearance::shared().foreground(Foreground::primary);
        hairline.setAlphaF(0.1f);
        painter.fillRect(QRect(0, 0, width(), 1), hairline);
    }
};

// A tile of the actions library: a row button on a light accent fill, kept for its action.
class LibraryTile final : public AutomationCardButton {
public:
    LibraryTile()
        : AutomationCardButton(Style::row)
    {
        setObjectName(QStringLiteral("rule.libraryAction"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 14, 14, 14);
        row->setSpacing(12);
        m_glyph = new SymbolView(QString(), TextStyle::body);
        m_glyph->setColor(LibraryPalette::accent());
        row->addWidget(m_glyph);
        auto* names = new QVBoxLayout;
        names->setSpacing(4);
        m_name = label(QString(), TextStyle::subheadline, QFont::DemiBold);
        names->addWidget(m_name);
        m_kind = label(QString(), TextStyle::caption, std::nullopt, Foreground::secondary);
        names->addWidget(m_kind);
        row->addLayout(names, 1);
        m_mark = new SymbolView(QStringLiteral("plus.circle"), TextStyle::body);
        m_mark->setColor(LibraryPalette::accent());
        row->addWidget(m_mark);
        finish();
    }

    // An action the automation has already is marked as added and cannot be added twice.
    void showAction(const CameraActionDefinition& action, bool added)
    {
        const QString name = TypedName::display(action.name);
        setAccessibleName(added ? name + QStringLiteral(", added") : QStringLiteral("Add ") + name);
        setEnabled(!added);
        m_glyph->setSymbol(cardSymbol(action));
        m_mark->setSymbol(added ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("plus.circle"));
        if (m_name->text() != name)
            m_name->setText(name);
        const QString kind = added ? title(action.kind) + QStringLiteral(" \u00B7 Added") : title(action.kind);
        if (m_kind->text() != kind)
            m_kind->setText(kind);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            QColor fill = LibraryPalette::accent();
            fill.setAlphaF(0.055f);
            painter.fillPath(ContinuousShape::roundedRect(QRectF(rect()), 16), fill);
        }
        AutomationCardButton::paintEvent(event);
    }

private:
    SymbolView* m_glyph = nullptr;
    SymbolView* m_mark = nullptr;
    DesignLabel* m_name = nullptr;
    DesignLabel* m_kind = nullptr;
};

} // namespace

CameraEventRuleEditorView::InlineActionPage CameraEventRuleEditorView::basicInlineActionPage()
{
    return [](CameraAutomationCatalog& catalog, const CameraRecord&, const CameraActionDefinition& action,
              std::function<void()> onClose) -> QWidget* {
        auto* page = new WorkspacePage(kMaximumWidth);
        page->setObjectName(QStringLiteral("rule.inlineAction"));
        auto* actions = new QWidget;
        auto* row = new QHBoxLayout(actions);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        auto* cancel = new WorkspaceButton(QStringLiteral("Cancel"), WorkspaceButtonRole::standard);
        cancel->setObjectName(QStringLiteral("rule.inlineAction.cancel"));
        auto* save = new WorkspaceButton(QStringLiteral("Save action"), WorkspaceButtonRole::prominent);
        save->setObjectName(QStringLiteral("rule.inlineAction.save"));
        row->addWidget(cancel);
        row->addWidget(save);
        page->addWidget(new WorkspacePageHeader(QStringLiteral("Create action"),
                                                QStringLiteral("It will also be available for your other camera events."),
                                                QStringLiteral("square.stack.3d.up"), onClose, QStringLiteral("Back"),
                                                actions));
        auto* panel = new WorkspacePanel(QStringLiteral("Action"));
        auto* name = new QLineEdit;
        name->setObjectName(QStringLiteral("rule.inlineAction.name"));
        name->setAccessibleName(QStringLiteral("Action name"));
        name->setPlaceholderText(QStringLiteral("Action name"));
        panel->addWidget(name);
        auto* nameProblem = label(QString(), TextStyle::callout);
        nameProblem->setObjectName(QStringLiteral("rule.inlineAction.nameProblem"));
        nameProblem->setColor(Appearance::shared().systemRed());
        nameProblem->hide();
        panel->addWidget(nameProblem);
        auto* kind = new QComboBox;
        kind->setObjectName(QStringLiteral("rule.inlineAction.kind"));
        kind->setAccessibleName(QStringLiteral("Action kind"));
        for (const CameraActionKind entry : kAllCameraActionKinds)
            kind->addItem(title(entry), int(entry));
        kind->setCurrentIndex(kind->findData(int(action.kind)));
        panel->addWidget(kind);
        auto* error = label(QString(), TextStyle::callout);
        error->setColor(Appearance::shared().systemRed());
        error->hide();
        panel->addWidget(error);
        page->addWidget(panel);
        save->setEnabled(false);
        QObject::connect(name, &QLineEdit::textChanged, save, [save, name, nameProblem](const QString& text) {
            const QString saved = nimbra::trimmedText(text);
            const auto problem = saved.isEmpty() ? std::nullopt : TypedName::problem(saved);
            nameProblem->setText(problem.value_or(QString()));
            nameProblem->setVisible(problem.has_value());
            name->setAccessibleDescription(problem.value_or(QString()));
            save->setEnabled(!nimbra::isBlankText(text) && !problem);
        });
        QObject::connect(cancel, &QAbstractButton::clicked, page, [onClose] { onClose(); });
        QObject::connect(save, &QAbstractButton::clicked, page, [&catalog, action, name, kind, error, onClose] {
            if (nimbra::isBlankText(name->text()) || TypedName::problem(nimbra::trimmedText(name->text())))
                return;
            CameraActionDefinition saved = action;
            saved.name = nimbra::trimmedText(name->text());
            saved.kind = CameraActionKind(kind->currentData().toInt());
            if (const auto result = catalog.upsertAction(saved); !result) {
                error->setText(result.error().sentence(QStringLiteral("The action")));
                error->show();
                return;
            }
            onClose();
        });
        return page;
    };
}

CameraEventRuleEditorView::CameraEventRuleEditorView(RuleEditorState::Inputs inputs, Options options, QWidget* parent)
    : HostedPage(parent)
    , m_state(std::move(inputs))
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("camera-event-rule-editor"));
    // A screen reader names the page as its heading does ("Create automation").
    setAccessibleName(m_state.title());
    if (!m_options.inlineActionPage)
        m_options.inlineActionPage = basicInlineActionPage();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_stack = new QStackedWidget;
    m_stack->addWidget(buildRulePage());
    column->addWidget(m_stack, 1);
    m_bar = buildBar();
    column->addWidget(m_bar);

    connect(&m_state, &RuleEditorState::changed, this, &CameraEventRuleEditorView::scheduleRefresh);
    connect(&m_state, &RuleEditorState::unsavedChangesChanged, this, &CameraEventRuleEditorView::updateUnsavedReport);
    connect(&m_state, &RuleEditorState::confirmDiscardChanged, this, &CameraEventRuleEditorView::updateAlert);
    connect(&m_state, &RuleEditorState::inlineActionChanged, this, &CameraEventRuleEditorView::updateInlineAction);
    CameraAutomationCatalog* catalog = &m_state.catalog();
    for (const auto signal : {&CameraAutomationCatalog::actionsChanged, &CameraAutomationCatalog::rulesChanged,
                              &CameraAutomationCatalog::learnedTypesChanged})
        connect(catalog, signal, this, &CameraEventRuleEditorView::scheduleRefresh);
    connect(&Appearance::shared(), &Appearance::changed, m_bar, qOverload<>(&QWidget::update));

    auto* shortcut = new QShortcut(QKeySequence::Save, this);
    connect(shortcut, &QShortcut::activated, this, [this] {
        if (m_state.canSave() && !m_state.inlineAction())
            m_state.save();
    });
    refresh();
    updateArrangement();
}

CameraEventRuleEditorView::~CameraEventRuleEditorView()
{
    if (m_alert)
        delete m_alert.data();
}

QWidget* CameraEventRuleEditorView::buildRulePage()
{
    m_page = new WorkspacePage(kMaximumWidth);
    m_page->setObjectName(QStringLiteral("rule.page"));

    auto* actions = new QWidget;
    auto* row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* cancel = new WorkspaceButton(QStringLiteral("Cancel"), WorkspaceButtonRole::standard);
    cancel->setObjectName(QStringLiteral("rule.cancel"));
    auto* save = new WorkspaceButton(QStringLiteral("Save automation"), WorkspaceButtonRole::prominent);
    save->setObjectName(QStringLiteral("rule.save"));
    save->setToolTip(QKeySequence(QKeySequence::Save).toString(QKeySequence::NativeText));
    row->addWidget(cancel);
    row->addWidget(save);
    // Return in a field saves while Save is on; Escape is Cancel, which asks about changes. An
    // action being made inline has keys of its own, which answer while it shows.
    DialogKeys::install(*this, save, cancel);
    m_cancelButtons.append(cancel);
    m_saveButtons.append(save);
    connect(cancel, &QAbstractButton::clicked, this, [this] { m_state.requestClose(); });
    connect(save, &QAbstractButton::clicked, this, [this] { m_state.save(); });
    auto* header = new WorkspacePageHeader(m_state.title(), m_state.subtitle(), QStringLiteral("arrow.triangle.branch"),
                                           [this] { m_state.requestClose(); }, QStringLiteral("Back"), actions);
    header->setObjectName(QStringLiteral("rule.header"));
    m_title = header->titleLabel();
    m_page->addWidget(header);

    // General: the name and the switch, side by side while they fit.
    auto* general = new WorkspacePanel(QStringLiteral("Automation name"));
    m_general = general;
    auto* nameBox = new QWidget;
    m_nameRow = new QBoxLayout(QBoxLayout::LeftToRight, nameBox);
    m_nameRow->setContentsMargins(0, 0, 0, 0);
    m_nameRow->setSpacing(24);
    m_name = new QLineEdit;
    m_name->setObjectName(QStringLiteral("rule.name"));
    m_name->setAccessibleName(QStringLiteral("Automation name"));
    m_name->setPlaceholderText(QStringLiteral("For example, Front door announcement"));
    m_name->setMinimumWidth(220);
    QFont nameFont = Appearance::font(TextStyle::title3, m_name->font(), QFont::DemiBold);
    m_name->setFont(nameFont);
    m_name->setText(m_state.rule().name);
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) { m_state.setName(text); });
    m_nameRow->addWidget(m_name, 1);
    auto* switchBox = new QWidget;
    auto* switchRow = new QHBoxLayout(switchBox);
    switchRow->setContentsMargins(0, 0, 0, 0);
    switchRow->setSpacing(8);
    switchRow->addWidget(new DesignLabel(QStringLiteral("Enabled"), TextStyle::body));
    m_enabled = new ToggleSwitch;
    m_enabled->setObjectName(QStringLiteral("rule.enabled"));
    m_enabled->setAccessibleName(QStringLiteral("Enabled"));
    connect(m_enabled, &QAbstractButton::toggled, this, [this](bool on) { m_state.setEnabled(on); });
    switchRow->addWidget(m_enabled);
    m_nameRow->addWidget(switchBox, 0, Qt::AlignLeft | Qt::AlignVCenter);
    general->addWidget(nameBox);
    // Where the name is typed: Save stays unavailable while it shows.
    m_nameProblem = label(QString(), TextStyle::callout);
    m_nameProblem->setObjectName(QStringLiteral("rule.nameProblem"));
    m_nameProblem->setColor(Appearance::shared().systemRed());
    m_nameProblem->hide();
    general->addWidget(m_nameProblem);
    m_pausedNote = label(QStringLiteral("This automation stays saved while it is paused."), TextStyle::subheadline,
                         std::nullopt, Foreground::secondary);
    m_pausedNote->setObjectName(QStringLiteral("rule.pausedNote"));
    general->addWidget(m_pausedNote);
    m_page->addWidget(general);

    // The event column beside (or above) the actions.
    m_columns = new QWidget;
    m_columnsLayout = new QBoxLayout(QBoxLayout::LeftToRight, m_columns);
    m_columnsLayout->setContentsMargins(0, 0, 0, 0);
    m_columnsLayout->setSpacing(kColumnSpacing);
    m_eventColumn = new QWidget;
    auto* events = new QVBoxLayout(m_eventColumn);
    events->setContentsMargins(0, 0, 0, 0);
    events->setSpacing(20);
    // Each section is built once into its own box; `refresh` updates what it shows.
    const auto host = [](WorkspacePanel* panel) {
        auto* box = new QWidget;
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(14);
        panel->addWidget(box);
        return layout;
    };
    auto* when = new WorkspacePanel(QStringLiteral("When"), QStringLiteral("Start with an event from this camera."));
    when->setObjectName(QStringLiteral("rule.when"));
    buildWhen(host(when));
    events->addWidget(when);
    auto* filters =
        new WorkspacePanel(QStringLiteral("Only if"), QStringLiteral("Optional filters narrow which events run the actions."));
    filters->setObjectName(QStringLiteral("rule.filters"));
    buildFilters(host(filters));
    events->addWidget(filters);
    m_samplePanel = new WorkspacePanel(QStringLiteral("Check with a sample"),
                                       QStringLiteral("Preview the match without running any actions."));
    m_samplePanel->setObjectName(QStringLiteral("rule.sample"));
    buildSample(host(m_samplePanel));
    events->addWidget(m_samplePanel);
    events->addStretch(1);
    m_columnsLayout->addWidget(m_eventColumn, 0, Qt::AlignTop);
    auto* actionsColumn = new QWidget;
    actionsColumn->setObjectName(QStringLiteral("rule.actions"));
    actionsColumn->setMinimumWidth(0);
    auto* actionsLayout = new QVBoxLayout(actionsColumn);
    actionsLayout->setContentsMargins(0, 0, 0, 0);
    actionsLayout->setSpacing(16);
    buildActions(actionsLayout);
    m_columnsLayout->addWidget(actionsColumn, 1, Qt::AlignTop);
    m_page->addWidget(m_columns);

    auto* banner = new LibraryCardSurface;
    banner->setObjectName(QStringLiteral("rule.error"));
    auto* bannerRow = new QVBoxLayout(banner);
    bannerRow->setContentsMargins(20, 20, 20, 20);
    m_bannerText = label(QString(), TextStyle::callout);
    m_bannerText->setObjectName(QStringLiteral("rule.errorText"));
    bannerRow->addWidget(labelled(QStringLiteral("exclamationmark.triangle.fill"), m_bannerText, TextStyle::callout,
                                  Appearance::shared().systemRed()));
    m_banner = banner;
    m_page->addWidget(banner);
    return m_page;
}

QWidget* CameraEventRuleEditorView::buildBar()
{
    auto* bar = new UnsavedBar;
    bar->setObjectName(QStringLiteral("rule.unsavedBar"));
    auto* outer = new QHBoxLayout(bar);
    outer->setContentsMargins(24, 14, 24, 14);
    auto* content = new QWidget;
    content->setMaximumWidth(kMaximumWidth);
    outer->addWidget(content);
    m_barLayout = new QBoxLayout(QBoxLayout::LeftToRight, content);
    m_barLayout->setContentsMargins(0, 0, 0, 0);
    m_barLayout->setSpacing(20);
    auto* texts = new QWidget;
    auto* textColumn = new QVBoxLayout(texts);
    textColumn->setContentsMargins(0, 0, 0, 0);
    textColumn->setSpacing(2);
    textColumn->addWidget(label(QStringLiteral("Unsaved changes"), TextStyle::subheadline, QFont::Medium));
    // Why Save is unavailable, under the bar's title while it is.
    m_saveHint = label(QString(), TextStyle::caption, std::nullopt, Foreground::secondary);
    m_saveHint->setObjectName(QStringLiteral("rule.saveHint"));
    textColumn->addWidget(m_saveHint);
    m_barLayout->addWidget(texts, 1);
    auto* buttons = new QWidget;
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto* cancel = new WorkspaceButton(QStringLiteral("Cancel"), WorkspaceButtonRole::standard);
    cancel->setObjectName(QStringLiteral("rule.bar.cancel"));
    auto* save = new WorkspaceButton(QStringLiteral("Save automation"), WorkspaceButtonRole::prominent);
    save->setObjectName(QStringLiteral("rule.bar.save"));
    row->addWidget(cancel);
    row->addWidget(save);
    m_cancelButtons.append(cancel);
    m_saveButtons.append(save);
    connect(cancel, &QAbstractButton::clicked, this, [this] { m_state.requestClose(); });
    connect(save, &QAbstractButton::clicked, this, [this] { m_state.save(); });
    m_barLayout->addWidget(buttons, 0, Qt::AlignLeft);
    return bar;
}

void CameraEventRuleEditorView::scheduleRefresh()
{
    // From the event loop: the change may come from a widget the refresh replaces.
    m_refresh.schedule();
}

void CameraEventRuleEditorView::refresh()
{
    const bool saving = m_state.isSaving();
    m_title->setText(m_state.title());
    if (accessibleName() != m_state.title())
        setAccessibleName(m_state.title());
    const auto blocker = m_state.saveBlocker();
    for (auto* button : m_saveButtons) {
        button->setTitle(saving ? QStringLiteral("Saving\u2026") : QStringLiteral("Save automation"));
        button->setEnabled(m_state.canSave());
        button->setToolTip(blocker ? *blocker : QKeySequence(QKeySequence::Save).toString(QKeySequence::NativeText));
        button->setAccessibleDescription(blocker.value_or(QString()));
    }
    m_saveHint->setText(blocker.value_or(QString()));
    m_saveHint->setVisible(blocker.has_value() && !saving);
    for (auto* button : m_cancelButtons)
        button->setEnabled(!saving);
    m_general->setEnabled(!saving);
    m_columns->setEnabled(!saving);
    if (m_name->text() != m_state.rule().name) {
        const QSignalBlocker block(m_name);
        m_name->setText(m_state.rule().name);
    }
    const auto nameProblem = m_state.nameProblem();
    m_nameProblem->setText(nameProblem.value_or(QString()));
    m_nameProblem->setVisible(nameProblem.has_value());
    m_name->setAccessibleDescription(nameProblem.value_or(QString()));
    {
        const QSignalBlocker block(m_enabled);
        m_enabled->setChecked(m_state.rule().enabled);
    }
    m_pausedNote->setVisible(!m_state.rule().enabled);
    m_bannerText->setText(m_state.error());
    m_banner->setVisible(!m_state.error().isEmpty());
    m_bar->setVisible(m_state.showsUnsavedBar());

    for (const auto& update : m_updaters)
        update();
    updateFilters();
    m_samplePanel->setVisible(m_state.selectedSample().has_value());
    updateActions();
}

void CameraEventRuleEditorView::buildWhen(QVBoxLayout* layout)
{
    auto* header = new QHBoxLayout;
    header->setSpacing(16);
    auto* icon = new WorkspaceIcon(eventSymbolName(m_state.eventTitle()), LibraryPalette::accent(), 48);
    header->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    auto* name = label(QString(), TextStyle::title3, QFont::Bold);
    name->setObjectName(QStringLiteral("rule.eventTitle"));
    texts->addWidget(name);
    texts->addWidget(labelled(QStringLiteral("video.fill"),
                              label(TypedName::display(m_state.camera().name), TextStyle::subheadline, std::nullopt,
                                    Foreground::secondary),
                              TextStyle::subheadline));
    header->addLayout(texts, 1);
    layout->addLayout(header);
    layout->addWidget(divider());

    auto* newDetection = new RuleChoiceChip(QStringLiteral("New detection"), QStringLiteral("sparkle"),
                                            m_state.newDetectionsSelected());
    newDetection->setObjectName(QStringLiteral("rule.newDetection"));
    connect(newDetection, &QAbstractButton::clicked, this, [this] { m_state.toggleNewDetections(); });
    layout->addWidget(newDetection);
    auto* timing = label(QString(), TextStyle::subheadline, std::nullopt, Foreground::secondary);
    timing->setObjectName(QStringLiteral("rule.timingText"));
    layout->addWidget(timing);
    auto* initialNote = labelled(QStringLiteral("info.circle"),
                                 label(QStringLiteral("Initial camera state can run actions without a new detection."),
                                       TextStyle::caption, std::nullopt, Foreground::secondary),
                                 TextStyle::caption);
    layout->addWidget(initialNote);
    auto* advanced = new RuleEditorDisclosure(QStringLiteral("Advanced event timing"), m_state.timingSummary(),
                                              m_state.showTiming());
    advanced->setObjectName(QStringLiteral("rule.advancedTiming"));
    connect(advanced, &RuleEditorDisclosure::toggledTo, this, [this](bool on) { m_state.setShowTiming(on); });
    layout->addWidget(advanced);

    // Opens below the disclosure: what is above it never moves.
    auto* timingBox = new QWidget;
    auto* timingLayout = new QVBoxLayout(timingBox);
    timingLayout->setContentsMargins(0, 0, 0, 0);
    timingLayout->setSpacing(14);
    auto* grid = new WorkspaceGrid(workspaceGridColumns(145, 10), Qt::AlignHCenter, 10);
    QList<std::pair<CameraEventPhase, RuleChoiceChip*>> phaseChips;
    for (const CameraEventPhase phase : kAllCameraEventPhases) {
        auto* chip = new RuleChoiceChip(phaseTitle(phase), phaseSymbol(phase), m_state.rule().phases.contains(phase));
        chip->setObjectName(QStringLiteral("rule.phase.") + rawValue(phase));
        connect(chip, &QAbstractButton::clicked, this, [this, phase] { m_state.togglePhase(phase); });
        phaseChips.append({phase, chip});
        grid->addWidget(chip);
    }
    timingLayout->addWidget(grid);
    auto* noPhase = labelled(QStringLiteral("info.circle"),
                             label(QStringLiteral("Choose at least one event timing."), TextStyle::subheadline),
                             TextStyle::subheadline, Appearance::shared().systemOrange());
    timingLayout->addWidget(noPhase);
    timingLayout->addWidget(label(QStringLiteral("Event source"), TextStyle::subheadline, QFont::DemiBold));
    auto* sources = new QComboBox;
    sources->setObjectName(QStringLiteral("rule.source"));
    sources->setAccessibleName(QStringLiteral("Event source"));
    connect(sources, &QComboBox::activated, this, [this, sources](int index) {
        const QVariant source = sources->itemData(index);
        m_state.setSourceID(source.isNull() ? std::nullopt : std::optional(source.toString()));
    });
    timingLayout->addWidget(sources);
    auto* technical = new RuleEditorDisclosure(QStringLiteral("Technical details"), QString(),
                                               m_state.showTechnicalDetails());
    technical->setObjectName(QStringLiteral("rule.technicalDetails"));
    connect(technical, &RuleEditorDisclosure::toggledTo, this, [this](bool on) { m_state.setShowTechnicalDetails(on); });
    timingLayout->addWidget(technical);
    QList<DesignLabel*> technicalLines;
    for (int i = 0; i < 2; ++i) {
        auto* text = label(QString(), TextStyle::caption, std::nullopt, Foreground::secondary);
        text->setObjectName(QStringLiteral("rule.technicalLine"));
        text->setMonospaced(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        timingLayout->addWidget(text);
        technicalLines.append(text);
    }
    layout->addWidget(timingBox);

    m_updaters.push_back([=, this] {
        const auto& rule = m_state.rule();
        const QString title = m_state.eventTitle();
        icon->setSymbol(eventSymbolName(title));
        name->setText(eventDisplayName(title));
        newDetection->setSelected(m_state.newDetectionsSelected());
        timing->setText(m_state.timingText());
        initialNote->setVisible(rule.phases.contains(CameraEventPhase::initialized));
        advanced->setDetail(m_state.timingSummary());
        advanced->setExpanded(m_state.showTiming());
        timingBox->setVisible(m_state.showTiming());
        for (const auto& [phase, chip] : phaseChips)
            chip->setSelected(rule.phases.contains(phase));
        noPhase->setVisible(rule.phases.empty());
        QList<ChoiceItem> items{{QStringLiteral("Any source on this camera"), QVariant()}};
        for (const QString& source : m_state.sourceOptions())
            items.append({m_state.sourceLabel(source), source});
        showChoiceItems(*sources, items);
        {
            const QSignalBlocker block(sources);
            sources->setCurrentIndex(rule.sourceID ? std::max(0, sources->findData(*rule.sourceID)) : 0);
        }
        technical->setExpanded(m_state.showTechnicalDetails());
        const auto learned = m_state.learnedType();
        technicalLines[0]->setText(QStringLiteral("Native event: ") + (learned ? learned->descriptor.title : rule.typeID));
        technicalLines[0]->setVisible(m_state.showTechnicalDetails());
        technicalLines[1]->setText(QStringLiteral("Source ID: ") + rule.sourceID.value_or(QString()));
        technicalLines[1]->setVisible(m_state.showTechnicalDetails() && rule.sourceID.has_value());
    });
}

void CameraEventRuleEditorView::buildFilters(QVBoxLayout* layout)
{
    auto* disclosure = new RuleEditorDisclosure(m_state.filtersTitle(), m_state.filtersDetail(), m_state.showFilters());
    disclosure->setObjectName(QStringLiteral("rule.filtersDisclosure"));
    connect(disclosure, &RuleEditorDisclosure::toggledTo, this, [this](bool on) { m_state.setShowFilters(on); });
    m_updaters.push_back([this, disclosure] {
        disclosure->setTitle(m_state.filtersTitle());
        disclosure->setDetail(m_state.filtersDetail());
        disclosure->setExpanded(m_state.showFilters());
    });
    layout->addWidget(disclosure);
    m_conditionsBox = new QWidget;
    auto* box = new QVBoxLayout(m_conditionsBox);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(14);
    auto* rows = new QWidget;
    m_conditionRows = new QVBoxLayout(rows);
    m_conditionRows->setContentsMargins(0, 0, 0, 0);
    m_conditionRows->setSpacing(14);
    box->addWidget(rows);
    auto* add = new WorkspaceButton(QStringLiteral("Add filter"), WorkspaceButtonRole::standard);
    add->setSymbol(QStringLiteral("plus"));
    add->setObjectName(QStringLiteral("rule.addFilter"));
    connect(add, &QAbstractButton::clicked, this, [this] { m_state.addCondition(); });
    box->addWidget(add, 0, Qt::AlignLeft);
    layout->addWidget(m_conditionsBox);
}

void CameraEventRuleEditorView::updateFilters()
{
    m_conditionsBox->setVisible(m_state.showFilters());
    const auto& conditions = m_state.rule().conditions;
    QSet<QUuid> kept;
    for (const CameraEventCondition& condition : conditions)
        kept.insert(condition.id);
    // Its own remove button may be what asked: the editor goes from the event loop.
    retireWidgetsNotIn(m_conditionEditors, kept, m_conditionRows);
    const QStringList paths = m_state.availableFieldPaths();
    QList<QWidget*> rows;
    for (const CameraEventCondition& condition : conditions) {
        const QUuid id = condition.id;
        CameraEventConditionEditor* editor = m_conditionEditors.value(id);
        if (editor) {
            editor->update(condition, paths, m_shownPaths.contains(id));
        } else {
            editor = new CameraEventConditionEditor(
                condition, paths, m_shownPaths.contains(id),
                {.onChange = [this](const CameraEventCondition& changed) { m_state.setCondition(changed); },
                 .onRemove = [this, id] { m_state.removeCondition(id); },
                 .onShowPath =
                     [this, id] {
                         m_shownPaths.insert(id);
                         scheduleRefresh();
                     }});
            m_conditionEditors.insert(id, editor);
        }
        rows.append(editor);
    }
    placeRows(m_conditionRows, rows);
}

void CameraEventRuleEditorView::buildSample(QVBoxLayout* layout)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* caption = label(QStringLiteral("Observed sample"), TextStyle::body);
    caption->setWrapping(false);
    row->addWidget(caption);
    auto* picker = new QComboBox;
    picker->setObjectName(QStringLiteral("rule.samplePicker"));
    picker->setAccessibleName(QStringLiteral("Observed sample"));
    connect(picker, &QComboBox::activated, this, [this, picker](int index) {
        const QVariant id = picker->itemData(index);
        m_state.setSampleID(id.isNull() ? std::nullopt : std::optional(id.toUuid()));
    });
    row->addWidget(picker, 1);
    layout->addLayout(row);
    auto* pill = new WorkspacePill(QString(), QString(), QColor());
    pill->setObjectName(QStringLiteral("rule.samplePill"));
    layout->addWidget(pill, 0, Qt::AlignLeft);
    auto* sentence = label(QString(), TextStyle::subheadline, std::nullopt, Foreground::secondary);
    sentence->setObjectName(QStringLiteral("rule.sampleSentence"));
    layout->addWidget(sentence);
    m_updaters.push_back([this, picker, pill, sentence] {
        const auto type = m_state.learnedType();
        QList<ChoiceItem> items{{QStringLiteral("Latest sample"), QVariant()}};
        if (type) {
            for (const CameraEvent& sample : type->samples)
                items.append({RuleEditorState::sampleOptionTitle(sample), sample.id});
        }
        showChoiceItems(*picker, items);
        {
            const QSignalBlocker block(picker);
            const auto& id = m_state.sampleID();
            picker->setCurrentIndex(id ? std::max(0, picker->findData(*id)) : 0);
        }
        const auto sample = m_state.selectedSample();
        if (!sample)
            return;
        const bool matches = m_state.sampleMatches();
        pill->setTitle(matches ? QStringLiteral("Matches this automation") : QStringLiteral("Does not match"));
        pill->setSymbol(matches ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("minus.circle"));
        pill->setTint(matches ? Appearance::shared().systemGreen()
                              : Appearance::shared().foreground(Foreground::secondary));
        sentence->setText(m_state.sampleCheckMessage(*sample));
    });
}

void CameraEventRuleEditorView::buildActions(QVBoxLayout* layout)
{
    auto* header = new QHBoxLayout;
    header->setContentsMargins(4, 0, 4, 0);
    header->setSpacing(8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    texts->addWidget(label(QStringLiteral("Then"), TextStyle::title2, QFont::Bold));
    texts->addWidget(label(QStringLiteral("Run these actions on the devices you choose."), TextStyle::subheadline,
                           std::nullopt, Foreground::secondary));
    header->addLayout(texts, 1);
    auto* pill = new WorkspacePill(QString(), QString(), LibraryPalette::accent());
    pill->setObjectName(QStringLiteral("rule.actionsPill"));
    m_updaters.push_back([this, pill] {
        pill->setVisible(!m_state.assignments().isEmpty());
        pill->setTitle(m_state.actionsPillTitle());
    });
    header->addWidget(pill, 0, Qt::AlignTop);
    layout->addLayout(header);

    auto* cards = new QWidget;
    m_cardRows = new QVBoxLayout(cards);
    m_cardRows->setContentsMargins(0, 0, 0, 0);
    m_cardRows->setSpacing(16);
    layout->addWidget(cards);

    m_library = new WorkspacePanel(m_state.libraryTitle());
    m_library->setObjectName(QStringLiteral("rule.library"));
    // An empty library offers to create the first action; a filled one lists its actions.
    m_libraryEmpty = new QWidget;
    auto* empty = new QVBoxLayout(m_libraryEmpty);
    empty->setContentsMargins(0, 0, 0, 0);
    empty->setSpacing(WorkspacePanel::kSpacing);
    empty->addWidget(new WorkspaceIcon(QStringLiteral("square.stack.3d.up"), LibraryPalette::accent(), 44));
    empty->addWidget(label(QStringLiteral("Your actions will appear here"), TextStyle::headline));
    empty->addWidget(label(QStringLiteral("Create an action here. It will also be available for your other camera events."),
                           TextStyle::subheadline, std::nullopt, Foreground::secondary));
    auto* createFirst = new WorkspaceButton(QStringLiteral("Create action"), WorkspaceButtonRole::prominent);
    createFirst->setObjectName(QStringLiteral("rule.createAction"));
    connect(createFirst, &QAbstractButton::clicked, this, [this] { m_state.startInlineAction(); });
    empty->addWidget(createFirst, 0, Qt::AlignLeft);
    m_library->addWidget(m_libraryEmpty);

    m_libraryChoices = new QWidget;
    auto* choices = new QVBoxLayout(m_libraryChoices);
    choices->setContentsMargins(0, 0, 0, 0);
    choices->setSpacing(WorkspacePanel::kSpacing);
    m_libraryDisclosure = new RuleEditorDisclosure(QStringLiteral("Actions library"),
                                                   QStringLiteral("Choose an existing action to add it here."),
                                                   m_state.showActionLibrary());
    m_libraryDisclosure->setObjectName(QStringLiteral("rule.libraryDisclosure"));
    connect(m_libraryDisclosure, &RuleEditorDisclosure::toggledTo, this,
            [this](bool on) { m_state.setShowActionLibrary(on); });
    choices->addWidget(m_libraryDisclosure);
    m_libraryGrid = new WorkspaceGrid(workspaceGridColumns(190, 12), Qt::AlignLeft, 12);
    choices->addWidget(m_libraryGrid);
    auto* create = new WorkspaceButton(QStringLiteral("Create action"), WorkspaceButtonRole::standard);
    create->setSymbol(QStringLiteral("plus"));
    create->setObjectName(QStringLiteral("rule.createAction"));
    connect(create, &QAbstractButton::clicked, this, [this] { m_state.startInlineAction(); });
    choices->addWidget(create, 0, Qt::AlignLeft);
    m_library->addWidget(m_libraryChoices);
    layout->addWidget(m_library);
}

void CameraEventRuleEditorView::updateActions()
{
    const auto& assignments = m_state.assignments();
    QSet<QUuid> kept;
    for (const CameraActionAssignment& assignment : assignments)
        kept.insert(assignment.id);
    retireWidgetsNotIn(m_cards, kept, m_cardRows);
    QList<QWidget*> rows;
    for (const CameraActionAssignment& assignment : assignments) {
        const QUuid id = assignment.id;
        const bool showTimeout = m_shownTimeouts.value(id, assignment.repeatTimeoutOverride.has_value());
        m_shownTimeouts.insert(id, showTimeout);
        const auto action = m_state.action(assignment.actionID);
        CameraActionAssignmentCard* card = m_cards.value(id);
        if (card) {
            card->update(assignment, action, m_state.isExpanded(id), showTimeout);
        } else {
            card = new CameraActionAssignmentCard(
                assignment, action, m_state.devices(), m_state.isExpanded(id), showTimeout,
                {.onChange = [this](const CameraActionAssignment& changed) { m_state.setAssignment(changed); },
                 .onExpand = [this, id](bool on) { m_state.setExpanded(id, on); },
                 .onShowTimeout =
                     [this, id](bool on) {
                         m_shownTimeouts.insert(id, on);
                         scheduleRefresh();
                     },
                 .onRemove = [this, id] { m_state.removeAssignment(id); }});
            m_cards.insert(id, card);
        }
        rows.append(card);
    }
    placeRows(m_cardRows, rows);
    updateLibrary();
}

void CameraEventRuleEditorView::updateLibrary()
{
    const auto& actions = m_state.catalog().actions();
    m_library->titleLabel()->setText(m_state.libraryTitle());
    m_libraryEmpty->setVisible(actions.isEmpty());
    m_libraryChoices->setVisible(!actions.isEmpty());
    m_libraryDisclosure->setExpanded(m_state.showActionLibrary());
    m_libraryGrid->setVisible(m_state.showActionLibrary());
    QSet<QUuid> stored;
    for (const CameraActionDefinition& action : actions)
        stored.insert(action.id);
    QList<QWidget*> tiles;
    retireWidgetsNotIn(m_libraryTiles, stored, [](QWidget*) {});
    for (const CameraActionDefinition& action : actions) {
        auto* tile = static_cast<LibraryTile*>(m_libraryTiles.value(action.id));
        if (!tile) {
            tile = new LibraryTile;
            const QUuid id = action.id;
            connect(tile, &QAbstractButton::clicked, this, [this, id] {
                if (const auto current = m_state.action(id))
                    m_state.addAssignment(*current);
            });
            m_libraryTiles.insert(id, tile);
        }
        tile->showAction(action, m_state.isAssigned(action.id));
        tiles.append(tile);
    }
    m_libraryGrid->setCells(tiles);
}

void CameraEventRuleEditorView::resizeEvent(QResizeEvent* event)
{
    HostedPage::resizeEvent(event);
    updateArrangement();
}

void CameraEventRuleEditorView::updateArrangement()
{
    const int column = WorkspacePage::columnWidthFor(width(), kMaximumWidth);
    m_sideBySide = column >= kEventColumnMinimum + kColumnSpacing + kActionsColumnMinimum;
    if (m_sideBySide) {
        m_columnsLayout->setDirection(QBoxLayout::LeftToRight);
        m_eventColumn->setFixedWidth(
            std::clamp(column - kColumnSpacing - kActionsColumnMinimum, kEventColumnMinimum, kEventColumnMaximum));
    } else {
        m_columnsLayout->setDirection(QBoxLayout::TopToBottom);
        m_eventColumn->setMinimumWidth(0);
        m_eventColumn->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    // The name field and the switch side by side while the field keeps 220 beside the switch.
    const int nameWidth = column - 2 * WorkspacePanel::kInset;
    m_nameRow->setDirection(nameWidth >= 220 + 24 + 120 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_nameRow->setSpacing(m_nameRow->direction() == QBoxLayout::LeftToRight ? 24 : 16);
    const bool barAcross = width() - 48 >= kBarBreak;
    m_barLayout->setDirection(barAcross ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_barLayout->setSpacing(barAcross ? 20 : 10);
}

void CameraEventRuleEditorView::updateInlineAction()
{
    const auto& action = m_state.inlineAction();
    // The page that shows takes the keyboard focus from the one that goes: the inline editor its
    // first field, the rule's page the button that opened the editor.
    const bool carriesFocus = PageFocus::isWithin(m_stack) || !QApplication::focusWidget();
    PageFocus::hold(this, m_stack);
    if (m_inlinePage) {
        m_stack->removeWidget(m_inlinePage);
        m_inlinePage->hide();
        m_inlinePage->deleteLater();
    }
    m_inlineUnsaved = false;
    updateUnsavedReport();
    if (!action) {
        m_stack->setCurrentIndex(0);
        scheduleRefresh();
        if (carriesFocus)
            focusCreateAction();
        return;
    }
    const CameraActionDefinition opened = *action;
    // The inline page closes from its own buttons: it is taken away from the event loop.
    auto onClose = [self = QPointer(this), opened] {
        QMetaObject::invokeMethod(
            self,
            [self, opened] {
                if (self)
                    self->m_state.finishInlineAction(opened);
            },
            Qt::QueuedConnection);
    };
    m_inlinePage = m_options.inlineActionPage(m_state.catalog(), m_state.camera(), opened, std::move(onClose));
    // The new action's own edits count too: leaving the rule editor asks before they are lost.
    if (auto* hosted = qobject_cast<HostedPage*>(m_inlinePage.data())) {
        connect(hosted, &HostedPage::unsavedChangesChanged, this, [this](bool unsaved) {
            m_inlineUnsaved = unsaved;
            updateUnsavedReport();
        });
    }
    m_stack->addWidget(m_inlinePage);
    m_stack->setCurrentWidget(m_inlinePage);
    m_bar->setVisible(false);
    if (carriesFocus)
        PageFocus::enter(m_inlinePage);
}

void CameraEventRuleEditorView::focusCreateAction()
{
    // After the refresh: the library shows one of its two "Create action" buttons by then.
    QTimer::singleShot(0, this, [self = QPointer(this)] {
        if (!self || (QApplication::focusWidget() && QApplication::focusWidget() != self.data()))
            return;
        for (auto* button : self->m_stack->widget(0)->findChildren<QAbstractButton*>(QStringLiteral("rule.createAction"))) {
            if (button->isVisibleTo(self) && button->isEnabled()) {
                button->setFocus(Qt::OtherFocusReason);
                return;
            }
        }
        PageFocus::enter(self->m_stack->widget(0));
    });
}

void CameraEventRuleEditorView::updateUnsavedReport()
{
    const bool unsaved = hasUnsavedChanges();
    if (std::exchange(m_reportedUnsaved, unsaved) != unsaved)
        Q_EMIT unsavedChangesChanged(unsaved);
}

void CameraEventRuleEditorView::updateAlert()
{
    if (!m_state.confirmDiscard()) {
        if (m_alert)
            m_alert->close();
        return;
    }
    if (m_alert)
        return;
    m_alert = DesignAlert::openDiscardQuestion(
        *this,
        {QStringLiteral("rule.discardAlert"), RuleEditorState::kDiscardTitle, RuleEditorState::kDiscardMessage,
         RuleEditorState::kKeepEditing, RuleEditorState::kDiscardChanges, QStringLiteral("rule.keepEditing"),
         QStringLiteral("rule.discardChanges")},
        [this](bool discarding) {
            if (discarding)
                m_state.discardAndClose();
            else
                m_state.keepEditing();
        });
}

} // namespace orlentis
