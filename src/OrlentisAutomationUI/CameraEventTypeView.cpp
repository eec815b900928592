#include "OrlentisAutomationUI/CameraEventTypeView.h"

#include "OrlentisAutomation/AutomationTexts.h"
#include "OrlentisAutomation/AutomationWorkspaceModel.h"
#include "OrlentisAutomation/CameraEventsPresentation.h"
#include "OrlentisAutomationUI/AutomationWidgets.h"

#include "CameraPersistence/CameraAutomationCatalog.h"
#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/SymbolView.h"
#include "OrlentisDesign/WidgetRetirement.h"
#include "OrlentisDesign/WorkspaceButton.h"
#include "OrlentisDesign/WorkspaceEmptyState.h"
#include "OrlentisDesign/WorkspaceIcon.h"
#include "OrlentisDesign/WorkspacePage.h"
#include "OrlentisDesign/WorkspacePageHeader.h"
#include "OrlentisDesign/WorkspacePanel.h"
#include "OrlentisDesign/WorkspacePill.h"

#include <QFontDatabase>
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

void makeMonospaced(QWidget* widget)
{
    QFont font = widget->font();
    font.setFamilies(QFontDatabase::systemFont(QFontDatabase::FixedFont).families());
    widget->setFont(font);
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
    for (const auto signal : {&CameraAutomationCatalog::learnedTypesChanged, &CameraAutomationCatalog::rulesChanged})
        connect(&m_catalog, signal, this, &CameraEventTypeView::scheduleRebuild);
    rebuild();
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
    auto* page = new WorkspacePage(AutomationWorkspaceModel::kPageMaxWidth);
    m_layout->addWidget(page);

    const auto type = automation::learnedType(m_catalog.learnedTypes(), m_camera.id, m_typeID);
    if (!type) {
        // Not a dead end: the type was forgotten (or never learned here), so offer the way back.
        page->addWidget(new WorkspacePageHeader(eventDisplayName(m_typeID), m_camera.name, eventSymbolName(m_typeID),
                                                m_callbacks.onBack, QStringLiteral("Back")));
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
    connect(connectButton, &QAbstractButton::clicked, this, [this, cameraID = m_camera.id, learned = *type] {
        if (m_callbacks.onRule)
            m_callbacks.onRule(automation::connectRule(cameraID, learned));
    });
    auto* header = new WorkspacePageHeader(name, m_camera.name, eventSymbolName(type->descriptor.title),
                                           m_callbacks.onBack, QStringLiteral("Back"), connectButton);
    header->setObjectName(QStringLiteral("automation.eventType.header"));
    page->addWidget(header);

    auto* status = new QWidget;
    auto* statusRow = new QHBoxLayout(status);
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusRow->setSpacing(10);
    auto* pill = type->count < 1
                     ? new WorkspacePill(QStringLiteral("Available"), QStringLiteral("antenna.radiowaves.left.and.right"),
                                         LibraryPalette::accent())
                     : new WorkspacePill(QStringLiteral("Observed"), QStringLiteral("waveform"), LibraryPalette::accent());
    pill->setObjectName(QStringLiteral("automation.eventType.state"));
    statusRow->addWidget(pill);
    auto* count = label(automation::messagesReceivedText(type->count), TextStyle::subheadline, Foreground::secondary,
                        QStringLiteral("automation.eventType.count"));
    count->setWrapping(false);
    statusRow->addWidget(count);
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
        const CameraEvent& sample = type->samples.front();
        auto* latest = new WorkspacePanel(QStringLiteral("Latest event"));
        latest->setObjectName(QStringLiteral("automation.eventType.latest"));
        auto* row = new QWidget;
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(16);
        const bool initial = sample.phase == CameraEventPhase::initialized;
        rowLayout->addWidget(new WorkspaceIcon(initial ? QStringLiteral("info.circle") : QStringLiteral("waveform.path"),
                                               LibraryPalette::accent(), 48),
                             0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(8);
        auto* phase = label(automation::phaseTitle(sample.phase), TextStyle::title2, Foreground::primary,
                            QStringLiteral("automation.eventType.phase"));
        phase->setTextStyle(TextStyle::title2, QFont::Bold);
        texts->addWidget(phase);
        if (initial) {
            texts->addWidget(label(QStringLiteral("This reports the camera\u2019s current state. It does not trigger an "
                                                  "ordinary new-detection automation."),
                                   TextStyle::subheadline, Foreground::secondary,
                                   QStringLiteral("automation.eventType.initialNote")));
        }
        if (const auto plate = automation::plateText(sample)) {
            auto* plateLabel = label(*plate, TextStyle::title2, Foreground::primary, QStringLiteral("automation.eventType.plate"));
            plateLabel->setTextStyle(TextStyle::title2, QFont::Bold);
            makeMonospaced(plateLabel);
            texts->addWidget(plateLabel);
        }
        texts->addWidget(label(automation::abbreviatedDateText(sample.receivedAt), TextStyle::caption,
                               Foreground::secondary, QStringLiteral("automation.eventType.received")));
        if (!sample.routingValid) {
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
        }
        rowLayout->addLayout(texts, 1);
        latest->addWidget(row);
        auto* inspect = new WorkspaceButton(QStringLiteral("Inspect event and payload"), WorkspaceButtonRole::link);
        inspect->setObjectName(QStringLiteral("automation.eventType.inspect"));
        inspect->setTitleWeight(QFont::DemiBold);
        connect(inspect, &QAbstractButton::clicked, this, [this, sample] {
            if (m_callbacks.onSample)
                m_callbacks.onSample(sample);
        });
        latest->addWidget(inspect, Qt::AlignLeft);
        page->addWidget(latest);
    }

    const auto rules = automation::connectedRules(m_catalog.rules(), m_camera.id, m_typeID);
    if (!rules.isEmpty()) {
        auto* panel = new WorkspacePanel(QStringLiteral("Connected automations"));
        panel->setObjectName(QStringLiteral("automation.eventType.rules"));
        for (const auto& rule : rules) {
            auto* row = new AutomationCardButton(AutomationCardButton::Style::row);
            row->setObjectName(QStringLiteral("automation.eventType.rule"));
            row->setAccessibleName(rule.name);
            auto* layout = new QHBoxLayout(row);
            layout->setContentsMargins(8, 8, 8, 8);
            layout->setSpacing(8);
            auto* bolt = new SymbolView(QStringLiteral("bolt"), TextStyle::body);
            layout->addWidget(bolt);
            auto* ruleName = label(rule.name, TextStyle::body, Foreground::primary, QStringLiteral("automation.eventType.ruleName"));
            layout->addWidget(ruleName, 1);
            auto* arrow = new SymbolView(QStringLiteral("arrow.right"), TextStyle::body);
            arrow->setForeground(Foreground::secondary);
            layout->addWidget(arrow);
            row->finish();
            connect(row, &QAbstractButton::clicked, this, [this, rule] {
                if (m_callbacks.onRule)
                    m_callbacks.onRule(rule);
            });
            panel->addWidget(row);
        }
        page->addWidget(panel);
    }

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
    makeMonospaced(rawTitle);
    rawTitle->setTextInteractionFlags(Qt::TextSelectableByMouse);
    protocol->addWidget(rawTitle);
    for (const QString& key : automation::protocolKeys(type->descriptor)) {
        auto* keyLabel = label(key, TextStyle::caption, Foreground::primary, QStringLiteral("automation.eventType.key"));
        makeMonospaced(keyLabel);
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
    QMetaObject::invokeMethod(
        page, [page, scroll] { page->verticalScrollBar()->setValue(scroll); }, Qt::QueuedConnection);
}

} // namespace orlentis
