#include "OrlentisAutomationUI/CameraEventsView.h"

#include "OrlentisAutomation/AutomationTexts.h"
#include "OrlentisAutomation/AutomationWorkspaceModel.h"
#include "OrlentisAutomation/CameraEventsPresentation.h"
#include "OrlentisAutomationUI/AutomationWidgets.h"
#include "OrlentisAutomationUI/CameraActionHistoryRows.h"
#include "OrlentisAutomationUI/CatalogErrorCard.h"

#include "CameraEvents/CameraEventCoordinator.h"
#include "CameraPersistence/CameraAutomationCatalog.h"
#include "CameraSupport/TypedName.h"
#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/ChoiceAccessible.h"
#include "OrlentisDesign/DesignAlert.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/DialogKeys.h"
#include "OrlentisDesign/ElidedLabel.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/PageFocus.h"
#include "OrlentisDesign/SymbolView.h"
#include "OrlentisDesign/ToggleSwitch.h"
#include "OrlentisDesign/WidgetRetirement.h"
#include "OrlentisDesign/WorkspaceButton.h"
#include "OrlentisDesign/WorkspaceEmptyState.h"
#include "OrlentisDesign/WorkspaceIcon.h"
#include "OrlentisDesign/WorkspacePage.h"
#include "OrlentisDesign/WorkspacePageHeader.h"
#include "OrlentisDesign/WorkspacePanel.h"
#include "OrlentisDesign/WorkspacePill.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

namespace orlentis {

namespace {

constexpr int kSearchWidth = 240;

// A filter chip: its text in the accent on a faint accent capsule while selected, else secondary.
class FilterChip final : public QAbstractButton {
public:
    explicit FilterChip(QWidget* parent = nullptr)
        : QAbstractButton(parent)
    {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        // Two chips of which one is shown: read as radio buttons, not check boxes.
        ChoiceAccessible::adopt(*this);
        connect(&Appearance::shared(), &Appearance::changed, this, qOverload<>(&QWidget::update));
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(chipFont());
        return {metrics.horizontalAdvance(text()) + 24, metrics.height() + 12};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Appearance& look = Appearance::shared();
        QColor text = isChecked() ? LibraryPalette::accent() : look.foreground(Foreground::secondary);
        if (isChecked()) {
            QColor fill = LibraryPalette::accent();
            fill.setAlphaF(0.10f);
            const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        }
        painter.setFont(chipFont());
        painter.setPen(text);
        painter.drawText(rect(), Qt::AlignCenter, this->text());
        if (hasFocus()) {
            QColor ring = LibraryPalette::accent();
            ring.setAlphaF(0.5f);
            painter.setPen(QPen(ring, 1.5));
            painter.setBrush(Qt::NoBrush);
            const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
            painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        }
    }

private:
    QFont chipFont() const
    {
        QFont font = Appearance::font(TextStyle::subheadline, this->font());
        font.setWeight(QFont::Medium);
        return font;
    }
};

// The chips with the search field beside them when both fit across, else the field below.
class FilterBar final : public QWidget {
public:
    FilterBar(QWidget* chips, QWidget* search, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_chips(chips)
        , m_search(search)
        , m_layout(new QBoxLayout(QBoxLayout::LeftToRight, this))
    {
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(12);
        m_layout->addWidget(chips, 0, Qt::AlignLeft | Qt::AlignVCenter);
        m_layout->addStretch(1);
        m_layout->addWidget(search);
        arrange(width());
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        arrange(width());
    }

private:
    void arrange(int width)
    {
        const bool across = width >= m_chips->sizeHint().width() + 16 + kSearchWidth;
        const auto direction = across ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        if (m_layout->direction() == direction && m_arranged)
            return;
        m_arranged = true;
        m_layout->setDirection(direction);
        if (across) {
            m_search->setMinimumWidth(kSearchWidth);
            m_search->setMaximumWidth(kSearchWidth);
        } else {
            m_search->setMinimumWidth(0);
            m_search->setMaximumWidth(QWIDGETSIZE_MAX);
        }
    }

    QWidget* m_chips;
    QWidget* m_search;
    QBoxLayout* m_layout;
    bool m_arranged = false;
};

DesignLabel* label(const QString& text, TextStyle style, Foreground level, const QString& name = {})
{
    auto* label = new DesignLabel(text, style);
    label->setForeground(level);
    if (!name.isEmpty())
        label->setObjectName(name);
    return label;
}

QWidget* column(std::initializer_list<QWidget*> widgets, int spacing)
{
    auto* widget = new QWidget;
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* child : widgets)
        layout->addWidget(child);
    return widget;
}

QVBoxLayout* rowsOf(QWidget* host)
{
    auto* rows = new QVBoxLayout(host);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    return rows;
}

} // namespace

// One rule on the camera: its title, its actions and whether it is on.
class CameraEventRuleRow final : public AutomationCardButton {
public:
    CameraEventRuleRow()
        : AutomationCardButton(AutomationCardButton::Style::row)
    {
        setObjectName(QStringLiteral("automation.cameraEvents.rule"));
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(8, 8, 8, 8);
        layout->setSpacing(12);
        layout->addWidget(new WorkspaceIcon(QStringLiteral("bolt"), LibraryPalette::accent(), 38));
        // One line: a long name is shortened and shown whole in the tooltip.
        m_name = new ElidedLabel(QString(), TextStyle::headline);
        m_name->setElideMode(Qt::ElideRight);
        m_name->setObjectName(QStringLiteral("automation.cameraEvents.ruleTitle"));
        // The assigned actions on one line too: a long action name is shortened, the whole line
        // in the tooltip.
        m_actions = new ElidedLabel(QString(), TextStyle::subheadline);
        m_actions->setForeground(Foreground::secondary);
        m_actions->setElideMode(Qt::ElideRight);
        m_actions->setObjectName(QStringLiteral("automation.cameraEvents.ruleActions"));
        layout->addWidget(column({m_name, m_actions}, 3), 1);
        m_pill = new WorkspacePill(QString(), QString(), LibraryPalette::accent());
        layout->addWidget(m_pill);
        auto* chevron = new SymbolView(QStringLiteral("chevron.right"), TextStyle::footnote);
        chevron->setForeground(Foreground::tertiary);
        layout->addWidget(chevron);
        finish();
    }

    const CameraEventRule& rule() const { return m_rule; }

    void update(const CameraEventRule& rule, const QString& title, const QString& actions)
    {
        m_rule = rule;
        setAccessibleName(title);
        setProperty(PageFocus::kItemProperty, rule.id.toString());
        m_name->setText(title);
        m_actions->setText(actions);
        m_pill->setTitle(rule.enabled ? QStringLiteral("Enabled") : QStringLiteral("Paused"));
        m_pill->setTint(rule.enabled ? LibraryPalette::accent() : Appearance::shared().foreground(Foreground::secondary));
    }

private:
    CameraEventRule m_rule;
    ElidedLabel* m_name = nullptr;
    ElidedLabel* m_actions = nullptr;
    WorkspacePill* m_pill = nullptr;
};

// One event type of the camera: its name (with its topic when another type shares the name), how
// many messages arrived and whether any did.
class CameraEventTypeRow final : public AutomationCardButton {
public:
    CameraEventTypeRow()
        : AutomationCardButton(AutomationCardButton::Style::row)
    {
        setObjectName(QStringLiteral("automation.cameraEvents.type"));
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(8, 8, 8, 8);
        layout->setSpacing(12);
        m_icon = new WorkspaceIcon(QString(), LibraryPalette::accent(), 42);
        layout->addWidget(m_icon);
        m_name = label(QString(), TextStyle::headline, Foreground::primary, QStringLiteral("automation.cameraEvents.typeName"));
        m_topic = label(QString(), TextStyle::caption, Foreground::secondary, QStringLiteral("automation.cameraEvents.typeTopic"));
        m_topic->setWrapping(true);
        m_topic->setMonospaced(true);
        m_line = label(QString(), TextStyle::subheadline, Foreground::secondary,
                       QStringLiteral("automation.cameraEvents.typeMessages"));
        layout->addWidget(column({m_name, m_topic, m_line}, 3), 1);
        m_wave = new SymbolView(QStringLiteral("waveform"), TextStyle::body);
        m_wave->setObjectName(QStringLiteral("automation.cameraEvents.typeObserved"));
        m_wave->setColor(LibraryPalette::accent());
        QSizePolicy keep = m_wave->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        m_wave->setSizePolicy(keep);
        layout->addWidget(m_wave);
        auto* chevron = new SymbolView(QStringLiteral("chevron.right"), TextStyle::footnote);
        chevron->setForeground(Foreground::tertiary);
        layout->addWidget(chevron);
        finish();
    }

    const LearnedCameraEventType& type() const { return m_type; }

    void update(const LearnedCameraEventType& type, bool showTopic)
    {
        m_type = type;
        setProperty(PageFocus::kItemProperty, type.descriptor.id);
        const QString name = eventDisplayName(type.descriptor.title);
        setAccessibleName(showTopic ? name + QStringLiteral(", ") + type.descriptor.title : name);
        m_icon->setSymbol(eventSymbolName(type.descriptor.title));
        setLabelText(m_name, name);
        setLabelText(m_topic, type.descriptor.title);
        m_topic->setVisible(showTopic);
        setLabelText(m_line, automation::eventTypeMessageLine(type.count));
        m_wave->setVisible(type.count >= 1);
    }

private:
    LearnedCameraEventType m_type;
    WorkspaceIcon* m_icon = nullptr;
    DesignLabel* m_name = nullptr;
    DesignLabel* m_topic = nullptr;
    DesignLabel* m_line = nullptr;
    SymbolView* m_wave = nullptr;
};

CameraEventsView::CameraEventsView(CameraAutomationCatalog& catalog, CameraEventCoordinator* coordinator,
                                   CameraRecord camera, QList<CameraActionDevice> devices, Callbacks callbacks,
                                   QWidget* parent)
    : HostedPage(parent)
    , m_catalog(catalog)
    , m_coordinator(coordinator)
    , m_camera(std::move(camera))
    , m_devices(std::move(devices))
    , m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("automation.cameraEvents"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* page = new WorkspacePage(AutomationWorkspaceModel::kPageMaxWidth);
    outer->addWidget(page);

    auto* monitor = new QWidget;
    auto* monitorRow = new QHBoxLayout(monitor);
    monitorRow->setContentsMargins(0, 0, 0, 0);
    monitorRow->setSpacing(10);
    monitorRow->addWidget(label(QStringLiteral("Monitor events"), TextStyle::body, Foreground::primary));
    m_monitorSwitch = new ToggleSwitch;
    m_monitorSwitch->setObjectName(QStringLiteral("automation.cameraEvents.monitor"));
    m_monitorSwitch->setAccessibleName(QStringLiteral("Monitor events"));
    m_monitorSwitch->setCheckable(true);
    m_monitorSwitch->setEnabled(automation::hasEventStream(m_camera.kind));
    monitorRow->addWidget(m_monitorSwitch);
    // The switch shows the catalog's set and moves when the catalog publishes it.
    connect(m_monitorSwitch, &QAbstractButton::clicked, this, [this](bool on) {
        m_monitorSwitch->setChecked(!on);
        reportEdit(m_catalog.setMonitoring(m_camera.id, on));
    });
    auto* header = new WorkspacePageHeader(TypedName::display(m_camera.name),
                                           connectionKindLabel(m_camera.kind) + QStringLiteral(" \u00B7 Camera events"),
                                           QStringLiteral("video"), m_callbacks.onBack, QStringLiteral("Back"), monitor);
    header->setObjectName(QStringLiteral("automation.cameraEvents.header"));
    page->addWidget(header);
    // Escape goes Back, as on every page whose way out is Back.
    DialogKeys::install(*this, nullptr, header->backButton());
    m_errorCard = new CatalogErrorCard;
    page->addWidget(m_errorCard);
    connect(&m_catalog, &CameraAutomationCatalog::lastErrorChanged, this, &CameraEventsView::updateErrorCard);

    if (!automation::hasEventStream(m_camera.kind)) {
        auto* empty = new WorkspaceEmptyState(
            QStringLiteral("This connection has no event stream"),
            QStringLiteral("Use an ONVIF or UniFi Protect connection to learn events from this camera."),
            QStringLiteral("video.slash"));
        empty->setObjectName(QStringLiteral("automation.cameraEvents.noStream"));
        page->addWidget(empty);
        updateMonitoring();
        connect(&m_catalog, &CameraAutomationCatalog::monitoredCameraIDsChanged, this,
                &CameraEventsView::updateMonitoring);
        return;
    }

    // The status panel: no heading.
    auto* status = new WorkspacePanel(QString());
    status->setObjectName(QStringLiteral("automation.cameraEvents.monitoring"));
    auto* statusRow = new QWidget;
    auto* statusLayout = new QHBoxLayout(statusRow);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->setSpacing(14);
    m_statusIcon = new WorkspaceIcon(QStringLiteral("pause"), LibraryPalette::accent(), 44);
    statusLayout->addWidget(m_statusIcon, 0, Qt::AlignTop);
    m_statusHeading = label(QString(), TextStyle::headline, Foreground::primary,
                            QStringLiteral("automation.cameraEvents.statusHeading"));
    m_statusText = label(QString(), TextStyle::subheadline, Foreground::secondary,
                         QStringLiteral("automation.cameraEvents.statusText"));
    m_statusText->setWrapping(true);
    m_lastMessage = new QWidget;
    auto* lastRow = new QHBoxLayout(m_lastMessage);
    lastRow->setContentsMargins(0, 0, 0, 0);
    lastRow->setSpacing(4);
    // One label: a ticking time between two fixed labels left a gap as its width changed.
    m_lastMessageTime = label(QString(), TextStyle::caption, Foreground::secondary,
                              QStringLiteral("automation.cameraEvents.lastMessage"));
    lastRow->addWidget(m_lastMessageTime);
    lastRow->addStretch(1);
    statusLayout->addWidget(column({m_statusHeading, m_statusText, m_lastMessage}, 4), 1);
    status->addWidget(statusRow);
    if (m_camera.kind == CameraConnectionKind::onvif) {
        m_advancedButton = new WorkspaceButton(QStringLiteral("Device event options"), WorkspaceButtonRole::link);
        m_advancedButton->setObjectName(QStringLiteral("automation.cameraEvents.deviceOptions"));
        m_advancedButton->setSecondary(true);
        m_advancedButton->setSymbol(QStringLiteral("chevron.down"));
        status->addWidget(m_advancedButton, Qt::AlignLeft);
        m_advanced = new QWidget;
        auto* advanced = new QVBoxLayout(m_advanced);
        advanced->setContentsMargins(0, 0, 0, 0);
        advanced->setSpacing(6);
        auto* toggleRow = new QHBoxLayout;
        toggleRow->setSpacing(10);
        m_deviceWideSwitch = new ToggleSwitch;
        m_deviceWideSwitch->setObjectName(QStringLiteral("automation.cameraEvents.deviceWide"));
        m_deviceWideSwitch->setAccessibleName(QStringLiteral("Include device-wide events"));
        m_deviceWideSwitch->setCheckable(true);
        toggleRow->addWidget(m_deviceWideSwitch);
        toggleRow->addWidget(label(QStringLiteral("Include device-wide events"), TextStyle::body, Foreground::primary));
        toggleRow->addStretch(1);
        advanced->addLayout(toggleRow);
        auto* note = label(QStringLiteral("Let this camera handle hardware and storage events that do not identify a "
                                          "video channel."),
                           TextStyle::footnote, Foreground::secondary);
        note->setWrapping(true);
        advanced->addWidget(note);
        m_advanced->setVisible(false);
        status->addWidget(m_advanced);
        connect(m_advancedButton, &QAbstractButton::clicked, this, [this] {
            m_showAdvanced = !m_showAdvanced;
            m_advancedButton->setSymbol(m_showAdvanced ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"));
            m_advanced->setVisible(m_showAdvanced);
        });
        connect(m_deviceWideSwitch, &QAbstractButton::clicked, this, [this](bool on) {
            m_deviceWideSwitch->setChecked(!on);
            reportEdit(m_catalog.setDeviceWideEvents(m_camera.id, on));
        });
    }
    page->addWidget(status);

    m_rulesPanel = new WorkspacePanel(QStringLiteral("Connected automations"));
    m_rulesPanel->setObjectName(QStringLiteral("automation.cameraEvents.rules"));
    auto* ruleHost = new QWidget;
    m_ruleRows = rowsOf(ruleHost);
    m_rulesPanel->addWidget(ruleHost);
    page->addWidget(m_rulesPanel);

    auto* events = new WorkspacePanel(QStringLiteral("Events"),
                                      QStringLiteral("Choose an event to connect actions or inspect a recent message."));
    events->setObjectName(QStringLiteral("automation.cameraEvents.events"));
    auto* chips = new QWidget;
    chips->setObjectName(QStringLiteral("automation.cameraEvents.chips"));
    ChoiceAccessible::adoptGroup(*chips, QStringLiteral("Events"));
    auto* chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(6);
    m_observedChip = new FilterChip;
    m_observedChip->setObjectName(QStringLiteral("automation.cameraEvents.observedChip"));
    m_allChip = new FilterChip;
    m_allChip->setObjectName(QStringLiteral("automation.cameraEvents.allChip"));
    chipRow->addWidget(m_observedChip);
    chipRow->addWidget(m_allChip);
    connect(m_observedChip, &QAbstractButton::clicked, this, [this] { setShowAll(false); });
    connect(m_allChip, &QAbstractButton::clicked, this, [this] { setShowAll(true); });
    auto* search = new AutomationSearchField(QStringLiteral("Find an event"), QString(),
                                             [this](const QString& text) { setSearch(text); });
    search->setObjectName(QStringLiteral("automation.cameraEvents.search"));
    m_searchField = search->field();
    events->addWidget(new FilterBar(chips, search));
    auto* typeHost = new QWidget;
    m_typeRows = rowsOf(typeHost);
    events->addWidget(typeHost);
    m_typesEmpty = new QWidget;
    m_typesEmpty->setObjectName(QStringLiteral("automation.cameraEvents.typesEmpty"));
    auto* emptyLayout = new QVBoxLayout(m_typesEmpty);
    emptyLayout->setContentsMargins(0, 12, 0, 12);
    emptyLayout->setSpacing(8);
    m_typesEmptyTitle = label(QString(), TextStyle::headline, Foreground::primary,
                              QStringLiteral("automation.cameraEvents.emptyTitle"));
    emptyLayout->addWidget(m_typesEmptyTitle);
    m_typesEmptyText = label(QString(), TextStyle::subheadline, Foreground::secondary,
                             QStringLiteral("automation.cameraEvents.emptyText"));
    m_typesEmptyText->setWrapping(true);
    emptyLayout->addWidget(m_typesEmptyText);
    auto* showAvailable = new WorkspaceButton(QStringLiteral("Show available event types"), WorkspaceButtonRole::standard);
    showAvailable->setObjectName(QStringLiteral("automation.cameraEvents.showAvailable"));
    connect(showAvailable, &QAbstractButton::clicked, this, [this] {
        QTimer::singleShot(0, this, [this] { setShowAll(true); });
    });
    emptyLayout->addWidget(showAvailable, 0, Qt::AlignLeft);
    m_showAvailable = showAvailable;
    events->addWidget(m_typesEmpty);
    page->addWidget(events);

    m_activityPanel = new WorkspacePanel(QStringLiteral("Recent activity"));
    m_activityPanel->setObjectName(QStringLiteral("automation.cameraEvents.activity"));
    m_activityRows = new CameraActionHistoryRows([this](const CameraActionExecution& execution) {
        if (m_callbacks.onExecution)
            m_callbacks.onExecution(execution);
    });
    m_activityPanel->addWidget(m_activityRows);
    page->addWidget(m_activityPanel);
    page->contentLayout()->addStretch(1);

    for (const auto signal : {&CameraAutomationCatalog::rulesChanged, &CameraAutomationCatalog::assignmentsChanged,
                              &CameraAutomationCatalog::actionsChanged, &CameraAutomationCatalog::learnedTypesChanged,
                              &CameraAutomationCatalog::historyChanged,
                              &CameraAutomationCatalog::monitoredCameraIDsChanged,
                              &CameraAutomationCatalog::deviceWideCameraIDsChanged})
        connect(&m_catalog, signal, this, &CameraEventsView::scheduleRefresh);
    if (m_coordinator)
        connect(m_coordinator, &CameraEventCoordinator::statusesChanged, this, &CameraEventsView::updateMonitoring);
    connect(&RelativeTimeTicker::shared(), &RelativeTimeTicker::tick, this, &CameraEventsView::updateLastMessage);
    refresh();
}

void CameraEventsView::setNow(std::function<nimbra::Date()> now)
{
    m_now = std::move(now);
    updateLastMessage();
}

void CameraEventsView::scheduleRefresh()
{
    // From the event loop: a publish may come from a click on a row this replaces.
    m_refresh.schedule();
}

void CameraEventsView::updateMonitoring()
{
    const bool monitored = m_catalog.monitoredCameraIDs().contains(m_camera.id);
    {
        const QSignalBlocker blocker(m_monitorSwitch);
        m_monitorSwitch->setChecked(monitored);
    }
    if (!m_statusIcon)
        return;
    m_statusIcon->setSymbol(monitored ? QStringLiteral("dot.radiowaves.left.and.right") : QStringLiteral("pause"));
    m_statusIcon->setColor(monitored ? LibraryPalette::accent() : Appearance::shared().foreground(Foreground::secondary));
    m_statusHeading->setText(monitored ? QStringLiteral("Event connection") : QStringLiteral("Monitoring is off"));
    QString text = QStringLiteral("Enable monitoring to discover events and run this camera\u2019s automations.");
    if (monitored) {
        const auto* statuses = m_coordinator ? &m_coordinator->statuses() : nullptr;
        text = statuses && statuses->contains(m_camera.id) ? statuses->value(m_camera.id)
                                                           : QStringLiteral("Connecting to the camera\u2026");
    }
    m_statusText->setText(text);
    if (m_deviceWideSwitch) {
        const QSignalBlocker blocker(m_deviceWideSwitch);
        m_deviceWideSwitch->setChecked(m_catalog.deviceWideCameraIDs().contains(m_camera.id));
    }
}

void CameraEventsView::updateLastMessage()
{
    if (!m_lastMessage)
        return;
    const auto latest = automation::lastMessageDate(automation::cameraEventTypes(m_catalog.learnedTypes(), m_camera.id));
    m_lastMessage->setVisible(latest.has_value());
    if (latest)
        m_lastMessageTime->setText(QStringLiteral("Last message ") + automation::elapsedText(*latest, m_now())
                                   + QStringLiteral(" ago"));
}

void CameraEventsView::refresh()
{
    updateMonitoring();
    updateErrorCard();
    if (!m_ruleRows)
        return;
    updateLastMessage();
    updateRules(automation::cameraEventTypes(m_catalog.learnedTypes(), m_camera.id));
    updateActivity();
    refreshTypes();
}

void CameraEventsView::updateRules(const QList<LearnedCameraEventType>& types)
{
    const auto rules = automation::cameraRules(m_catalog.rules(), m_camera.id);
    QSet<QUuid> kept;
    for (const auto& rule : rules)
        kept.insert(rule.id);
    retireWidgetsNotIn(m_ruleRowsByID, kept, m_ruleRows);
    QList<QWidget*> rows;
    for (const auto& rule : rules) {
        CameraEventRuleRow* row = m_ruleRowsByID.value(rule.id);
        if (!row) {
            row = static_cast<CameraEventRuleRow*>(ruleRow(rule));
            m_ruleRowsByID.insert(rule.id, row);
        }
        row->update(rule, automation::ruleTitle(rule, types),
                    automation::ruleActionsText(rule, m_catalog.assignments(), m_catalog.actions()));
        rows.append(row);
    }
    placeRows(m_ruleRows, rows);
    m_rulesPanel->setVisible(!rules.isEmpty());
}

void CameraEventsView::updateActivity()
{
    const auto history = automation::cameraHistory(m_catalog.history(), m_camera.id);
    // Events do not change the runs: their rows stay as they are until a run does.
    if (history != m_shownHistory) {
        m_shownHistory = history;
        m_activityRows->setHistory(history, {m_camera});
    }
    m_activityPanel->setVisible(!history.isEmpty());
}

void CameraEventsView::reportEdit(const CameraAutomationCatalog::EditResult& result)
{
    m_editNotice = result ? QString() : result.error().sentence(QStringLiteral("The automation"));
    updateErrorCard();
}

void CameraEventsView::updateErrorCard()
{
    const QString stored = m_catalog.lastErrorMessage();
    m_errorCard->setMessage(stored.isEmpty() ? m_editNotice : stored);
}

void CameraEventsView::updateChips()
{
    const auto types = automation::cameraEventTypes(m_catalog.learnedTypes(), m_camera.id);
    m_observedChip->setText(automation::observedChipText(types));
    m_observedChip->setAccessibleName(m_observedChip->text());
    m_observedChip->setChecked(!m_showAll);
    m_allChip->setText(automation::allEventsChipText(types));
    m_allChip->setAccessibleName(m_allChip->text());
    m_allChip->setChecked(m_showAll);
    m_observedChip->updateGeometry();
    m_allChip->updateGeometry();
}

void CameraEventsView::refreshTypes()
{
    updateChips();
    const auto types = automation::cameraEventTypes(m_catalog.learnedTypes(), m_camera.id);
    const auto visible = automation::visibleEventTypes(types, m_showAll, m_search);
    QSet<QString> kept;
    QHash<QString, int> names;
    for (const auto& type : types) {
        kept.insert(type.descriptor.id);
        ++names[eventDisplayName(type.descriptor.title)];
    }
    retireWidgetsNotIn(m_typeRowsByID, kept, m_typeRows);
    QList<QWidget*> rows;
    for (const auto& type : visible) {
        CameraEventTypeRow* row = m_typeRowsByID.value(type.descriptor.id);
        if (!row) {
            row = static_cast<CameraEventTypeRow*>(typeRow(type));
            m_typeRowsByID.insert(type.descriptor.id, row);
        }
        // Two types with one name ("Motion detected" from two topics) are told apart by topic.
        row->update(type, names.value(eventDisplayName(type.descriptor.title)) > 1);
        rows.append(row);
    }
    for (CameraEventTypeRow* row : std::as_const(m_typeRowsByID)) {
        if (!rows.contains(row)) {
            m_typeRows->removeWidget(row);
            row->hide();
        }
    }
    placeRows(m_typeRows, rows);
    m_typesEmpty->setVisible(visible.isEmpty());
    setLabelText(m_typesEmptyTitle,
                 m_search.isEmpty() ? QStringLiteral("No observed events yet") : QStringLiteral("No matching events"));
    setLabelText(m_typesEmptyText, m_search.isEmpty()
                                       ? QStringLiteral("Move in front of the camera or wait for a device update. Available "
                                                        "event types can be configured before a message arrives.")
                                       : QStringLiteral("Try another event name."));
    m_showAvailable->setVisible(!types.isEmpty() && !m_showAll);
}

void CameraEventsView::setSearch(const QString& search)
{
    if (search == m_search)
        return;
    m_search = search;
    if (m_searchField && m_searchField->text() != search)
        m_searchField->setText(search);
    if (m_typeRows)
        refreshTypes();
}

void CameraEventsView::setShowAll(bool showAll)
{
    m_showAll = showAll;
    if (m_typeRows)
        refreshTypes();
}

QWidget* CameraEventsView::ruleRow(const CameraEventRule& rule)
{
    auto* row = new CameraEventRuleRow;
    row->update(rule, TypedName::display(rule.name), QString());
    connect(row, &QAbstractButton::clicked, this, [this, row] {
        if (m_callbacks.onRule)
            m_callbacks.onRule(row->rule());
    });
    row->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(row, &QWidget::customContextMenuRequested, this, [this, row](const QPoint& at) {
        const CameraEventRule rule = row->rule();
        QMenu menu;
        QAction* remove = menu.addAction(QStringLiteral("Delete automation"));
        remove->setObjectName(QStringLiteral("automation.cameraEvents.deleteRule"));
        if (menu.exec(row->mapToGlobal(at)) == remove)
            QTimer::singleShot(0, this, [this, rule] { requestDeletion(rule); });
    });
    return row;
}

QWidget* CameraEventsView::typeRow(const LearnedCameraEventType& type)
{
    auto* row = new CameraEventTypeRow;
    row->update(type, false);
    connect(row, &QAbstractButton::clicked, this, [this, row] {
        if (m_callbacks.onEvent)
            m_callbacks.onEvent(row->type());
    });
    return row;
}

void CameraEventsView::requestDeletion(const CameraEventRule& rule)
{
    m_rulePendingDeletion = rule;
    showDeletionAlert();
}

void CameraEventsView::showDeletionAlert()
{
    if (m_alert || !m_rulePendingDeletion)
        return;
    const auto types = automation::cameraEventTypes(m_catalog.learnedTypes(), m_camera.id);
    QMessageBox* box = DesignAlert::create(
        *this, QStringLiteral("automation.cameraEvents.deleteAlert"), QStringLiteral("Delete automation?"),
        automation::ruleDeletionMessage(automation::ruleTitle(*m_rulePendingDeletion, types)));
    QPushButton* remove = box->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("automation.cameraEvents.confirmDelete"));
    QPushButton* cancel = box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    DesignAlert::style(*box);
    DesignAlert::markDestructive(*remove);
    connect(box, &QMessageBox::finished, this, [this, box, remove] {
        // Any dismissal but "Delete" leaves the catalog as it is.
        if (box->clickedButton() == remove && m_rulePendingDeletion) {
            const CameraEventRule rule = *m_rulePendingDeletion;
            QTimer::singleShot(0, this, [this, rule] { reportEdit(m_catalog.deleteRule(rule)); });
        }
        m_rulePendingDeletion.reset();
    });
    m_alert = box;
    box->open();
}

} // namespace orlentis
