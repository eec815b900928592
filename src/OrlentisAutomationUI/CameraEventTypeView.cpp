#include "OrlentisAutomationUI/CameraEventTypeView.h"

#include "OrlentisAutomation/AutomationTexts.h"
#include "OrlentisAutomation/AutomationWorkspaceModel.h"
#include "OrlentisAutomation/CameraEventsPresentation.h"
#include "OrlentisAutomationUI/AutomationWidgets.h"

#include "CameraPersistence/CameraAutomationCatalog.h"
#include "CameraSupport/TypedName.h"
#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/DialogKeys.h"
#include "OrlentisDesign/ElidedLabel.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/PageFocus.h"
#include "OrlentisDesign/SymbolView.h"
#include "OrlentisDesign/WidgetRetirement.h"
#include "OrlentisDesign/WorkspaceButton.h"
#include "OrlentisDesign/WorkspaceEmptyState.h"
#include "OrlentisDesign/WorkspaceIcon.h"
#include "OrlentisDesign/WorkspacePage.h"
#include "OrlentisDesign/WorkspacePageHeader.h"
#include "OrlentisDesign/WorkspacePanel.h"
#include "OrlentisDesign/WorkspacePill.h"

#include <QHBoxLayout>
#include <QScrollBar>
#include <QVBoxLayout>

namespace orlentis {

namespace {

DesignLabel* label(const QString& text, TextStyle style, Foreground level, const QString& name = {})
{
    auto* label = new DesignLabel(text, style);
    label->setForeground(level);
    label->setWrapping(true);
    if (!name.isEmpty())
        label->setObjectName(name);
    return label;
}

} // namespace

CameraEventTypeView::CameraEventTypeView(CameraAutomationCatalog& catalog, CameraRecord camera, QString typeID,
                                         Callbacks callbacks, QWidget* parent)
    : HostedPage(parent)
    , m_catalog(catalog)
    , m_camera(std::move(camera))
    , m_typeID(std::move(typeID))
    , m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("automation.eventType"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    for (const auto signal : {&CameraAutomationCatalog::learnedTypesChanged, &CameraAutomationCatalog::rulesChanged}) {
        connect(&m_catalog, signal, this, [this] {
            if (structureKey() != m_builtKey)
                scheduleRebuild();
            else
                update();
        });
    }
    rebuild();
}

QString CameraEventTypeView::structureKey() const
{
    const auto type = automation::learnedType(m_catalog.learnedTypes(), m_camera.id, m_typeID);
    if (!type)
        return QStringLiteral("none");
    QStringList parts{type->descriptor.title, QString::number(int(type->descriptor.provider)),
                      QString::number(type->samples.empty()),
                      QString::number(automation::sharesDisplayName(*type, m_catalog.learnedTypes()))};
    parts.append(automation::protocolKeys(type->descriptor));
    return parts.join(u'\n');
}

void CameraEventTypeView::update()
{
    const auto type = automation::learnedType(m_catalog.learnedTypes(), m_camera.id, m_typeID);
    if (!type)
        return;
    m_latest = type->samples.empty() ? std::nullopt : std::optional<CameraEvent>(type->samples.front());
    for (const auto& updater : m_updaters)
        updater();
    const auto rules = automation::connectedRules(m_catalog.rules(), m_camera.id, m_typeID);
    QSet<QUuid> kept;
    for (const auto& rule : rules)
        kept.insert(rule.id);
    retireWidgetsNotIn(m_ruleRowsByID, kept, m_ruleRows);
    int index = 0;
    for (const auto& rule : rules) {
        QWidget* row = m_ruleRowsByID.value(rule.id);
        if (!row) {
            auto* button = new AutomationCardButton(AutomationCardButton::Style::row);
            button->setObjectName(QStringLiteral("automation.eventType.rule"));
            auto* layout = new QHBoxLayout(button);
            layout->setContentsMargins(8, 8, 8, 8);
            layout->setSpacing(8);
            layout->addWidget(new SymbolView(QStringLiteral("bolt"), TextStyle::body));
            // One line: a long name is shortened and shown whole in the tooltip.
            auto* name = new ElidedLabel(QString(), TextStyle::body);
            name->setElideMode(Qt::ElideRight);
            name->setObjectName(QStringLiteral("automation.eventType.ruleName"));
            layout->addWidget(name, 1);
            auto* arrow = new SymbolView(QStringLiteral("arrow.right"), TextStyle::body);
            arrow->setForeground(Foreground::secondary);
            layout->addWidget(arrow);
            button->finish();
            const QUuid id = rule.id;
            connect(button, &QAbstractButton::clicked, this, [this, id] {
                for (const auto& current : m_catalog.rules()) {
                    if (current.id == id && m_callbacks.onRule)
                        m_callbacks.onRule(current);
                }
            });
            button->setProperty(PageFocus::kItemProperty, id.toString());
            row = button;
            m_ruleRowsByID.insert(id, row);
        }
        const QString title = TypedName::display(rule.name);
        row->setAccessibleName(title);
        auto* name = row->findChild<ElidedLabel*>(QStringLiteral("automation.eventType.ruleName"));
        if (name->text() != title)
            name->setText(title);
        if (m_ruleRows->indexOf(row) != index) {
            m_ruleRows->removeWidget(row);
            m_ruleRows->insertWidget(index, row);
        }
        row->show();
        ++index;
    }
    m_rulesPanel->setVisible(!rules.isEmpty());
}

void CameraEventTypeView::scheduleRebuild()
{
    if (std::exchange(m_rebuildScheduled, true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_rebuildScheduled = false;
            rebuild();
        },
        Qt::QueuedConnection);
}

void CameraEventTypeView::rebuild()
{
    // The scroll position survives a redraw: a new sample must not throw the reader back up.
    int scroll = 0;
    if (auto* old = findChild<WorkspacePage*>(QString(), Qt::FindDirectChildrenOnly))
        scroll = old->verticalScrollBar()->value();
    retireLayoutItems(m_layout);
    m_builtKey = structureKey();
    m_updaters.clear();
    m_ruleRowsByID.clear();
    m_ruleRows = nullptr;
    m_rulesPanel = nullptr;
    auto* page = new WorkspacePage(AutomationWorkspaceModel::kPageMaxWidth);
    m_layout->addWidget(page);

    const auto type = automation::learnedType(m_catalog.learnedTypes(), m_camera.id, m_typeID);
    if (!type) {
        // Not a dead end: the type was forgotten (or never learned here), so offer the way back.
        auto* header = new WorkspacePageHeader(eventDisplayName(m_typeID), TypedName::display(m_camera.name),
                                               eventSymbolName(m_typeID), m_callbacks.onBack, QStringLiteral("Back"));
        page->addWidget(header);
        DialogKeys::install(*this, nullptr, header->backButton());
        auto* empty = new WorkspaceEmptyState(QStringLiteral("Event type unavailable"),
                                              QStringLiteral("This camera has not reported this event type."),
                                              QStringLiteral("antenna.radiowaves.left.and.right"));
        empty->setObjectName(QStringLiteral("automation.eventType.unavailable"));
        page->addWidget(empty);
        page->contentLayout()->addStretch(1);
        return;
    }
    const QString name = eventDisplayName(type->descriptor.title);

    auto* connectButton = new WorkspaceButton(QStringLiteral("Connect actions"), WorkspaceButtonRole::prominent);
    connectButton->setObjectName(QStringLiteral("automation.eventType.connect"));
    connectButton->setSymbol(QStringLiteral("plus"));
    connectButton->setControlSize(ControlSize::large);
    connect(connectButton, &QAbstractButton::clicked, this, [this] {
        const auto learned = automation::learnedType(m_catalog.learnedTypes(), m_camera.id, m_typeID);
        if (learned && m_callbacks.onRule)
            m_callbacks.onRule(automation::connectRule(m_camera.id, *learned));
    });
    // Another type of the camera with this name: its topic tells which one this page is.
    QString subtitle = TypedName::display(m_camera.name);
    if (automation::sharesDisplayName(*type, m_catalog.learnedTypes()))
        subtitle += QStringLiteral(" \u00B7 ") + type->descriptor.title;
    auto* header = new WorkspacePageHeader(name, subtitle,
                                           eventSymbolName(type->descriptor.title), m_callbacks.onBack,
                                           QStringLiteral("Back"), connectButton);
    header->setObjectName(QStringLiteral("automation.eventType.header"));
    page->addWidget(header);
    // As on the editor pages: Return is "Connect actions", Escape goes Back.
    DialogKeys::install(*this, connectButton, header->backButton());

    auto* status = new QWidget;
    auto* statusRow = new QHBoxLayout(status);
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusRow->setSpacing(10);
    auto* pill = new WorkspacePill(QString(), QString(), LibraryPalette::accent());
    pill->setObjectName(QStringLiteral("automation.eventType.state"));
    statusRow->addWidget(pill);
    auto* count = label(QString(), TextStyle::subheadline, Foreground::secondary, QStringLiteral("automation.eventType.count"));
    count->setWrapping(false);
    statusRow->addWidget(count);
    m_updaters.push_back([this, pill, count] {
        const auto current = automation::learnedType(m_catalog.learnedTypes(), m_camera.id, m_typeID);
        const std::int64_t received = current ? current->count : 0;
        pill->setTitle(received < 1 ? QStringLiteral("Available") : QStringLiteral("Observed"));
        pill->setSymbol(received < 1 ? QStringLiteral("antenna.radiowaves.left.and.right") : QStringLiteral("waveform"));
        count->setText(automation::messagesReceivedText(received));
    });
    statusRow->addStretch(1);
    page->addWidget(status);

    if (type->samples.empty()) {
        auto* empty = new WorkspaceEmptyState(
            QStringLiteral("Ready for its first event"),
            QStringLiteral("The camera advertises this event type. A sample will appear when the camera sends one."),
            QStringLiteral("antenna.radiowaves.left.and.right"));
        empty->setObjectName(QStringLiteral("automation.eventType.noSample"));
        page->addWidget(empty);
    } else {
        auto* latest = new WorkspacePanel(QStringLiteral("Latest event"));
        latest->setObjectName(QStringLiteral("automation.eventType.latest"));
        auto* row = new QWidget;
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(16);
        auto* icon = new WorkspaceIcon(QStringLiteral("waveform.path"), LibraryPalette::accent(), 48);
        rowLayout->addWidget(icon, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(8);
        auto* phase = label(QString(), TextStyle::title2, Foreground::primary, QStringLiteral("automation.eventType.phase"));
        phase->setTextStyle(TextStyle::title2, QFont::Bold);
        texts->addWidget(phase);
        auto* initialNote = label(QStringLiteral("This reports the camera\u2019s current state. It does not trigger an "
                                                 "ordinary new-detection automation."),
                                  TextStyle::subheadline, Foreground::secondary,
                                  QStringLiteral("automation.eventType.initialNote"));
        texts->addWidget(initialNote);
        auto* plateLabel = label(QString(), TextStyle::title2, Foreground::primary, QStringLiteral("automation.eventType.plate"));
        plateLabel->setTextStyle(TextStyle::title2, QFont::Bold);
        plateLabel->setMonospaced(true);
        texts->addWidget(plateLabel);
        auto* received = label(QString(), TextStyle::caption, Foreground::secondary, QStringLiteral("automation.eventType.received"));
        texts->addWidget(received);
        auto* warning = new QWidget;
        warning->setObjectName(QStringLiteral("automation.eventType.routingWarning"));
        auto* warningRow = new QHBoxLayout(warning);
        warningRow->setContentsMargins(0, 0, 0, 0);
        warningRow->setSpacing(6);
        auto* glyph = new SymbolView(QStringLiteral("exclamationmark.circle"), TextStyle::subheadline);
        glyph->setColor(Appearance::shared().systemOrange());
        warningRow->addWidget(glyph, 0, Qt::AlignTop);
        auto* text = label(QStringLiteral("This event\u2019s camera source needs setup before actions can run."),
                           TextStyle::subheadline, Foreground::primary);
        text->setColor(Appearance::shared().systemOrange());
        warningRow->addWidget(text, 1);
        texts->addWidget(warning);
        rowLayout->addLayout(texts, 1);
        latest->addWidget(row);
        auto* inspect = new WorkspaceButton(QStringLiteral("Inspect event and payload"), WorkspaceButtonRole::link);
        inspect->setObjectName(QStringLiteral("automation.eventType.inspect"));
        inspect->setTitleWeight(QFont::DemiBold);
        connect(inspect, &QAbstractButton::clicked, this, [this] {
            if (m_latest && m_callbacks.onSample)
                m_callbacks.onSample(*m_latest);
        });
        latest->addWidget(inspect, Qt::AlignLeft);
        page->addWidget(latest);
        m_updaters.push_back([=, this] {
            if (!m_latest)
                return;
            const CameraEvent& sample = *m_latest;
            const bool initial = sample.phase == CameraEventPhase::initialized;
            icon->setSymbol(initial ? QStringLiteral("info.circle") : QStringLiteral("waveform.path"));
            phase->setText(automation::phaseTitle(sample.phase));
            initialNote->setVisible(initial);
            const auto plate = automation::plateText(sample);
            plateLabel->setVisible(plate.has_value());
            plateLabel->setText(plate.value_or(QString()));
            received->setText(automation::abbreviatedDateText(sample.receivedAt));
            warning->setVisible(!sample.routingValid);
        });
    }

    m_rulesPanel = new WorkspacePanel(QStringLiteral("Connected automations"));
    m_rulesPanel->setObjectName(QStringLiteral("automation.eventType.rules"));
    auto* ruleHost = new QWidget;
    m_ruleRows = new QVBoxLayout(ruleHost);
    m_ruleRows->setContentsMargins(0, 0, 0, 0);
    static_cast<WorkspacePanel*>(m_rulesPanel)->addWidget(ruleHost);
    page->addWidget(m_rulesPanel);

    auto* technical = new WorkspaceButton(QStringLiteral("Technical details"), WorkspaceButtonRole::link);
    technical->setObjectName(QStringLiteral("automation.eventType.technical"));
    technical->setSecondary(true);
    technical->setSymbol(m_technicalDetails ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"));
    page->addWidget(technical, Qt::AlignLeft);

    auto* protocol = new WorkspacePanel(QStringLiteral("Protocol details"));
    protocol->setObjectName(QStringLiteral("automation.eventType.protocol"));
    protocol->addWidget(label(automation::providerName(type->descriptor.provider), TextStyle::headline, Foreground::primary,
                              QStringLiteral("automation.eventType.provider")));
    auto* rawTitle = label(type->descriptor.title, TextStyle::footnote, Foreground::secondary,
                           QStringLiteral("automation.eventType.rawTitle"));
    rawTitle->setMonospaced(true);
    rawTitle->setTextInteractionFlags(Qt::TextSelectableByMouse);
    protocol->addWidget(rawTitle);
    for (const QString& key : automation::protocolKeys(type->descriptor)) {
        auto* keyLabel = label(key, TextStyle::caption, Foreground::primary, QStringLiteral("automation.eventType.key"));
        keyLabel->setMonospaced(true);
        auto* typeLabel = label(type->descriptor.fieldTypes.at(key), TextStyle::caption, Foreground::secondary,
                                QStringLiteral("automation.eventType.keyType"));
        auto* entry = new QWidget;
        auto* entryLayout = new QVBoxLayout(entry);
        entryLayout->setContentsMargins(0, 0, 0, 0);
        entryLayout->setSpacing(4);
        entryLayout->addWidget(keyLabel);
        entryLayout->addWidget(typeLabel);
        protocol->addWidget(entry);
    }
    protocol->setVisible(m_technicalDetails);
    page->addWidget(protocol);
    connect(technical, &QAbstractButton::clicked, this, [this, technical, protocol] {
        m_technicalDetails = !m_technicalDetails;
        technical->setSymbol(m_technicalDetails ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"));
        protocol->setVisible(m_technicalDetails);
    });
    page->contentLayout()->addStretch(1);
    update();
    QMetaObject::invokeMethod(
        page, [page, scroll] { page->verticalScrollBar()->setValue(scroll); }, Qt::QueuedConnection);
}

} // namespace orlentis
