#include "OrlentisAutomationUI/CameraEventRuleEditorView.h"

#include "OrlentisAutomation/AutomationTexts.h"
#include "OrlentisAutomationUI/AutomationWidgets.h"
#include "OrlentisAutomationUI/CameraActionAssignmentCard.h"
#include "OrlentisAutomationUI/CameraEventConditionEditor.h"
#include "OrlentisAutomationUI/RuleEditorControls.h"

#include "NimbraCore/UnicodeText.h"
#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/ContinuousShape.h"
#include "OrlentisDesign/DesignAlert.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/LibraryCardSurface.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/SymbolView.h"
#include "OrlentisDesign/ToggleSwitch.h"
#include "OrlentisDesign/WorkspaceButton.h"
#include "OrlentisDesign/WorkspaceGrid.h"
#include "OrlentisDesign/WorkspaceIcon.h"
#include "OrlentisDesign/WorkspacePage.h"
#include "OrlentisDesign/WorkspacePageHeader.h"
#include "OrlentisDesign/WorkspacePanel.h"
#include "OrlentisDesign/WorkspacePill.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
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

void clear(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        } else if (QLayout* child = item->layout()) {
            clear(child);
            child->deleteLater();
        }
        delete item;
    }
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

// A tile of the actions library: a row button on a light accent fill.
class LibraryTile final : public AutomationCardButton {
public:
    LibraryTile()
        : AutomationCardButton(Style::row)
    {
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
        QObject::connect(name, &QLineEdit::textChanged, save,
                         [save](const QString& text) { save->setEnabled(!nimbra::isBlankText(text)); });
        QObject::connect(cancel, &QAbstractButton::clicked, page, [onClose] { onClose(); });
        QObject::connect(save, &QAbstractButton::clicked, page, [&catalog, action, name, kind, error, onClose] {
            CameraActionDefinition saved = action;
            saved.name = nimbra::trimmedText(name->text());
            saved.kind = CameraActionKind(kind->currentData().toInt());
            if (const auto result = catalog.upsertAction(saved); !result) {
                error->setText(result.error().message());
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
    setAccessibleName(QStringLiteral("camera-event-rule-editor"));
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
    connect(&m_state, &RuleEditorState::unsavedChangesChanged, this, &HostedPage::unsavedChangesChanged);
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
    const auto host = [](Section& section, WorkspacePanel* panel) {
        section.host = new QWidget;
        section.layout = new QVBoxLayout(section.host);
        section.layout->setContentsMargins(0, 0, 0, 0);
        section.layout->setSpacing(14);
        panel->addWidget(section.host);
    };
    auto* when = new WorkspacePanel(QStringLiteral("When"), QStringLiteral("Start with an event from this camera."));
    when->setObjectName(QStringLiteral("rule.when"));
    host(m_when, when);
    events->addWidget(when);
    auto* filters =
        new WorkspacePanel(QStringLiteral("Only if"), QStringLiteral("Optional filters narrow which events run the actions."));
    filters->setObjectName(QStringLiteral("rule.filters"));
    host(m_filters, filters);
    events->addWidget(filters);
    m_samplePanel = new WorkspacePanel(QStringLiteral("Check with a sample"),
                                       QStringLiteral("Preview the match without running any actions."));
    m_samplePanel->setObjectName(QStringLiteral("rule.sample"));
    host(m_sample, m_samplePanel);
    events->addWidget(m_samplePanel);
    events->addStretch(1);
    m_columnsLayout->addWidget(m_eventColumn, 0, Qt::AlignTop);
    auto* actionsColumn = new QWidget;
    actionsColumn->setObjectName(QStringLiteral("rule.actions"));
    actionsColumn->setMinimumWidth(0);
    m_actions.host = actionsColumn;
    m_actions.layout = new QVBoxLayout(actionsColumn);
    m_actions.layout->setContentsMargins(0, 0, 0, 0);
    m_actions.layout->setSpacing(16);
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
    m_barLayout->addWidget(label(QStringLiteral("Unsaved changes"), TextStyle::subheadline, QFont::Medium), 1);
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
    for (auto* button : m_saveButtons) {
        button->setTitle(saving ? QStringLiteral("Saving\u2026") : QStringLiteral("Save automation"));
        button->setEnabled(m_state.canSave());
    }
    for (auto* button : m_cancelButtons)
        button->setEnabled(!saving);
    m_general->setEnabled(!saving);
    m_columns->setEnabled(!saving);
    if (m_name->text() != m_state.rule().name) {
        const QSignalBlocker block(m_name);
        m_name->setText(m_state.rule().name);
    }
    {
        const QSignalBlocker block(m_enabled);
        m_enabled->setChecked(m_state.rule().enabled);
    }
    m_pausedNote->setVisible(!m_state.rule().enabled);
    m_bannerText->setText(m_state.error());
    m_banner->setVisible(!m_state.error().isEmpty());
    m_bar->setVisible(m_state.showsUnsavedBar());

    refreshSection(m_when, whenKey(), [this](Section& s) { buildWhen(s); });
    refreshSection(m_filters, filtersKey(), [this](Section& s) { buildFilters(s); });
    refreshSection(m_sample, sampleKey(), [this](Section& s) { buildSample(s); });
    m_samplePanel->setVisible(m_state.selectedSample().has_value());
    refreshSection(m_actions, actionsKey(), [this](Section& s) { buildActions(s); });
}

void CameraEventRuleEditorView::refreshSection(Section& section, const QString& key,
                                               const std::function<void(Section&)>& build)
{
    if (key != section.key) {
        clear(section.layout);
        section.updaters.clear();
        section.key = key;
        build(section);
    }
    for (const auto& update : section.updaters)
        update();
}

QString CameraEventRuleEditorView::whenKey() const
{
    const auto& rule = m_state.rule();
    return QStringList{m_state.eventTitle(), QString::number(m_state.showTiming()),
                       QString::number(m_state.showTechnicalDetails()),
                       QString::number(rule.phases.contains(CameraEventPhase::initialized)),
                       QString::number(rule.phases.empty()), m_state.sourceOptions().join(u'\n'),
                       rule.sourceID.value_or(QStringLiteral("\u0001"))}
        .join(u'|');
}

void CameraEventRuleEditorView::buildWhen(Section& section)
{
    auto* layout = section.layout;
    const QString title = m_state.eventTitle();
    auto* header = new QHBoxLayout;
    header->setSpacing(16);
    header->addWidget(new WorkspaceIcon(eventSymbolName(title), LibraryPalette::accent(), 48), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    auto* name = label(eventDisplayName(title), TextStyle::title3, QFont::Bold);
    name->setObjectName(QStringLiteral("rule.eventTitle"));
    texts->addWidget(name);
    texts->addWidget(labelled(QStringLiteral("video.fill"),
                              label(m_state.camera().name, TextStyle::subheadline, std::nullopt, Foreground::secondary),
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
    section.updaters.push_back([this, newDetection, timing] {
        newDetection->setSelected(m_state.newDetectionsSelected());
        timing->setText(m_state.timingText());
    });
    if (m_state.rule().phases.contains(CameraEventPhase::initialized)) {
        layout->addWidget(labelled(QStringLiteral("info.circle"),
                                   label(QStringLiteral("Initial camera state can run actions without a new detection."),
                                         TextStyle::caption, std::nullopt, Foreground::secondary),
                                   TextStyle::caption));
    }
    auto* advanced =
        new RuleEditorDisclosure(QStringLiteral("Advanced event timing"), m_state.timingSummary(), m_state.showTiming());
    advanced->setObjectName(QStringLiteral("rule.advancedTiming"));
    connect(advanced, &RuleEditorDisclosure::toggledTo, this, [this](bool on) { m_state.setShowTiming(on); });
    section.updaters.push_back([this, advanced] { advanced->setDetail(m_state.timingSummary()); });
    layout->addWidget(advanced);
    if (!m_state.showTiming())
        return;

    auto* grid = new WorkspaceGrid(workspaceGridColumns(145, 10), Qt::AlignHCenter, 10);
    for (const CameraEventPhase phase : kAllCameraEventPhases) {
        auto* chip = new RuleChoiceChip(phaseTitle(phase), phaseSymbol(phase), m_state.rule().phases.contains(phase));
        chip->setObjectName(QStringLiteral("rule.phase.") + rawValue(phase));
        connect(chip, &QAbstractButton::clicked, this, [this, phase] { m_state.togglePhase(phase); });
        section.updaters.push_back([this, chip, phase] { chip->setSelected(m_state.rule().phases.contains(phase)); });
        grid->addWidget(chip);
    }
    layout->addWidget(grid);
    if (m_state.rule().phases.empty()) {
        const QColor orange = Appearance::shared().systemOrange();
        layout->addWidget(labelled(QStringLiteral("info.circle"),
                                   label(QStringLiteral("Choose at least one event timing."), TextStyle::subheadline),
                                   TextStyle::subheadline, orange));
    }
    layout->addWidget(label(QStringLiteral("Event source"), TextStyle::subheadline, QFont::DemiBold));
    auto* sources = new QComboBox;
    sources->setObjectName(QStringLiteral("rule.source"));
    sources->setAccessibleName(QStringLiteral("Event source"));
    sources->addItem(QStringLiteral("Any source on this camera"));
    for (const QString& source : m_state.sourceOptions())
        sources->addItem(m_state.sourceLabel(source), source);
    const auto& chosen = m_state.rule().sourceID;
    sources->setCurrentIndex(chosen ? std::max(0, int(m_state.sourceOptions().indexOf(*chosen)) + 1) : 0);
    connect(sources, &QComboBox::activated, this, [this, sources](int index) {
        m_state.setSourceID(index == 0 ? std::nullopt : std::optional(sources->itemData(index).toString()));
    });
    layout->addWidget(sources);
    auto* technical = new RuleEditorDisclosure(QStringLiteral("Technical details"), QString(),
                                               m_state.showTechnicalDetails());
    technical->setObjectName(QStringLiteral("rule.technicalDetails"));
    connect(technical, &RuleEditorDisclosure::toggledTo, this, [this](bool on) { m_state.setShowTechnicalDetails(on); });
    layout->addWidget(technical);
    if (m_state.showTechnicalDetails()) {
        const auto learned = m_state.learnedType();
        QStringList lines{QStringLiteral("Native event: ") + (learned ? learned->descriptor.title : m_state.rule().typeID)};
        if (chosen)
            lines.append(QStringLiteral("Source ID: ") + *chosen);
        for (const QString& line : lines) {
            auto* text = label(line, TextStyle::caption, std::nullopt, Foreground::secondary);
            QFont mono = text->font();
            mono.setFamily(QStringLiteral("monospace"));
            text->setFont(mono);
            text->setTextInteractionFlags(Qt::TextSelectableByMouse);
            layout->addWidget(text);
        }
    }
}

QString CameraEventRuleEditorView::filtersKey() const
{
    QStringList parts{QString::number(m_state.showFilters())};
    if (m_state.showFilters()) {
        const QStringList paths = m_state.availableFieldPaths();
        for (const CameraEventCondition& condition : m_state.rule().conditions)
            parts.append(CameraEventConditionEditor::structureKey(condition, paths, m_shownPaths.contains(condition.id)));
    }
    return parts.join(u'#');
}

void CameraEventRuleEditorView::buildFilters(Section& section)
{
    auto* disclosure = new RuleEditorDisclosure(m_state.filtersTitle(), m_state.filtersDetail(), m_state.showFilters());
    disclosure->setObjectName(QStringLiteral("rule.filtersDisclosure"));
    connect(disclosure, &RuleEditorDisclosure::toggledTo, this, [this](bool on) { m_state.setShowFilters(on); });
    section.updaters.push_back([this, disclosure] {
        disclosure->setTitle(m_state.filtersTitle());
        disclosure->setDetail(m_state.filtersDetail());
    });
    section.layout->addWidget(disclosure);
    if (!m_state.showFilters())
        return;
    const QStringList paths = m_state.availableFieldPaths();
    for (const CameraEventCondition& condition : m_state.rule().conditions) {
        const QUuid id = condition.id;
        auto* editor = new CameraEventConditionEditor(
            condition, paths, m_shownPaths.contains(id),
            {.onChange = [this](const CameraEventCondition& changed) { m_state.setCondition(changed); },
             .onRemove = [this, id] { m_state.removeCondition(id); },
             .onShowPath =
                 [this, id] {
                     m_shownPaths.insert(id);
                     scheduleRefresh();
                 }});
        section.updaters.push_back([this, editor, id] {
            for (const auto& entry : m_state.rule().conditions) {
                if (entry.id == id)
                    editor->update(entry);
            }
        });
        section.layout->addWidget(editor);
    }
    auto* add = new WorkspaceButton(QStringLiteral("Add filter"), WorkspaceButtonRole::standard);
    add->setSymbol(QStringLiteral("plus"));
    add->setObjectName(QStringLiteral("rule.addFilter"));
    connect(add, &QAbstractButton::clicked, this, [this] { m_state.addCondition(); });
    section.layout->addWidget(add, 0, Qt::AlignLeft);
}

QString CameraEventRuleEditorView::sampleKey() const
{
    const auto type = m_state.learnedType();
    if (!type || type->samples.empty())
        return QStringLiteral("none");
    QStringList ids;
    for (const CameraEvent& sample : type->samples)
        ids.append(sample.id.toString());
    return ids.join(u'|');
}

void CameraEventRuleEditorView::buildSample(Section& section)
{
    const auto type = m_state.learnedType();
    if (!type || type->samples.empty())
        return;
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* caption = label(QStringLiteral("Observed sample"), TextStyle::body);
    caption->setWrapping(false);
    row->addWidget(caption);
    auto* picker = new QComboBox;
    picker->setObjectName(QStringLiteral("rule.samplePicker"));
    picker->setAccessibleName(QStringLiteral("Observed sample"));
    picker->addItem(QStringLiteral("Latest sample"));
    for (const CameraEvent& sample : type->samples)
        picker->addItem(RuleEditorState::sampleOptionTitle(sample), sample.id);
    connect(picker, &QComboBox::activated, this, [this, picker](int index) {
        m_state.setSampleID(index == 0 ? std::nullopt : std::optional(picker->itemData(index).toUuid()));
    });
    row->addWidget(picker, 1);
    section.layout->addLayout(row);
    auto* pill = new WorkspacePill(QString(), QString(), QColor());
    pill->setObjectName(QStringLiteral("rule.samplePill"));
    section.layout->addWidget(pill, 0, Qt::AlignLeft);
    auto* sentence = label(QString(), TextStyle::subheadline, std::nullopt, Foreground::secondary);
    sentence->setObjectName(QStringLiteral("rule.sampleSentence"));
    section.layout->addWidget(sentence);
    section.updaters.push_back([this, picker, pill, sentence] {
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

QString CameraEventRuleEditorView::actionsKey() const
{
    QStringList parts{QString::number(m_state.assignments().isEmpty()), QString::number(m_state.showActionLibrary()),
                      QString::number(m_state.devices().size())};
    for (const CameraActionDefinition& action : m_state.catalog().actions())
        parts.append(action.id.toString() + action.name + QString::number(int(action.kind)));
    for (const CameraActionAssignment& assignment : m_state.assignments()) {
        const bool showTimeout = m_shownTimeouts.value(assignment.id, assignment.repeatTimeoutOverride.has_value());
        parts.append(CameraActionAssignmentCard::structureKey(assignment, m_state.action(assignment.actionID),
                                                              m_state.devices(), m_state.isExpanded(assignment.id),
                                                              showTimeout));
    }
    return parts.join(u'#');
}

void CameraEventRuleEditorView::buildActions(Section& section)
{
    auto* layout = section.layout;
    auto* header = new QHBoxLayout;
    header->setContentsMargins(4, 0, 4, 0);
    header->setSpacing(8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    texts->addWidget(label(QStringLiteral("Then"), TextStyle::title2, QFont::Bold));
    texts->addWidget(label(QStringLiteral("Run these actions on the devices you choose."), TextStyle::subheadline,
                           std::nullopt, Foreground::secondary));
    header->addLayout(texts, 1);
    if (!m_state.assignments().isEmpty()) {
        auto* pill = new WorkspacePill(m_state.actionsPillTitle(), QString(), LibraryPalette::accent());
        pill->setObjectName(QStringLiteral("rule.actionsPill"));
        section.updaters.push_back([this, pill] { pill->setTitle(m_state.actionsPillTitle()); });
        header->addWidget(pill, 0, Qt::AlignTop);
    }
    layout->addLayout(header);

    for (const CameraActionAssignment& assignment : m_state.assignments()) {
        const QUuid id = assignment.id;
        const bool showTimeout = m_shownTimeouts.value(id, assignment.repeatTimeoutOverride.has_value());
        m_shownTimeouts.insert(id, showTimeout);
        auto* card = new CameraActionAssignmentCard(
            assignment, m_state.action(assignment.actionID), m_state.devices(), m_state.isExpanded(id), showTimeout,
            {.onChange = [this](const CameraActionAssignment& changed) { m_state.setAssignment(changed); },
             .onExpand = [this, id](bool on) { m_state.setExpanded(id, on); },
             .onShowTimeout =
                 [this, id](bool on) {
                     m_shownTimeouts.insert(id, on);
                     scheduleRefresh();
                 },
             .onRemove = [this, id] { m_state.removeAssignment(id); }});
        section.updaters.push_back([this, card, id] {
            for (const auto& entry : m_state.assignments()) {
                if (entry.id == id)
                    card->update(entry);
            }
        });
        layout->addWidget(card);
    }

    auto* library = new WorkspacePanel(m_state.libraryTitle());
    library->setObjectName(QStringLiteral("rule.library"));
    const auto& actions = m_state.catalog().actions();
    if (actions.isEmpty()) {
        library->addWidget(new WorkspaceIcon(QStringLiteral("square.stack.3d.up"), LibraryPalette::accent(), 44));
        library->addWidget(label(QStringLiteral("Your actions will appear here"), TextStyle::headline));
        library->addWidget(
            label(QStringLiteral("Create an action here. It will also be available for your other camera events."),
                  TextStyle::subheadline, std::nullopt, Foreground::secondary));
        auto* create = new WorkspaceButton(QStringLiteral("Create action"), WorkspaceButtonRole::prominent);
        create->setObjectName(QStringLiteral("rule.createAction"));
        connect(create, &QAbstractButton::clicked, this, [this] { m_state.startInlineAction(); });
        library->addWidget(create, Qt::AlignLeft);
    } else {
        auto* disclosure = new RuleEditorDisclosure(QStringLiteral("Actions library"),
                                                    QStringLiteral("Choose an existing action to add it here."),
                                                    m_state.showActionLibrary());
        disclosure->setObjectName(QStringLiteral("rule.libraryDisclosure"));
        connect(disclosure, &RuleEditorDisclosure::toggledTo, this,
                [this](bool on) { m_state.setShowActionLibrary(on); });
        library->addWidget(disclosure);
        if (m_state.showActionLibrary()) {
            auto* grid = new WorkspaceGrid(workspaceGridColumns(190, 12), Qt::AlignLeft, 12);
            for (const CameraActionDefinition& action : actions) {
                auto* tile = new LibraryTile;
                tile->setObjectName(QStringLiteral("rule.libraryAction"));
                tile->setAccessibleName(QStringLiteral("Add ") + action.name);
                auto* row = new QHBoxLayout(tile);
                row->setContentsMargins(14, 14, 14, 14);
                row->setSpacing(12);
                auto* glyph = new SymbolView(cardSymbol(action), TextStyle::body);
                glyph->setColor(LibraryPalette::accent());
                row->addWidget(glyph);
                auto* names = new QVBoxLayout;
                names->setSpacing(4);
                names->addWidget(label(action.name, TextStyle::subheadline, QFont::DemiBold));
                names->addWidget(label(title(action.kind), TextStyle::caption, std::nullopt, Foreground::secondary));
                row->addLayout(names, 1);
                auto* plus = new SymbolView(QStringLiteral("plus.circle"), TextStyle::body);
                plus->setColor(LibraryPalette::accent());
                row->addWidget(plus);
                tile->finish();
                connect(tile, &QAbstractButton::clicked, this, [this, action] { m_state.addAssignment(action); });
                grid->addWidget(tile);
            }
            library->addWidget(grid);
        }
        auto* create = new WorkspaceButton(QStringLiteral("Create action"), WorkspaceButtonRole::standard);
        create->setSymbol(QStringLiteral("plus"));
        create->setObjectName(QStringLiteral("rule.createAction"));
        connect(create, &QAbstractButton::clicked, this, [this] { m_state.startInlineAction(); });
        library->addWidget(create, Qt::AlignLeft);
    }
    section.updaters.push_back([this, library] { library->titleLabel()->setText(m_state.libraryTitle()); });
    layout->addWidget(library);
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
    if (m_inlinePage) {
        m_stack->removeWidget(m_inlinePage);
        m_inlinePage->hide();
        m_inlinePage->deleteLater();
    }
    if (!action) {
        m_stack->setCurrentIndex(0);
        scheduleRefresh();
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
    m_stack->addWidget(m_inlinePage);
    m_stack->setCurrentWidget(m_inlinePage);
    m_bar->setVisible(false);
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
