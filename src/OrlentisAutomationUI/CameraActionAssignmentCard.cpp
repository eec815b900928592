#include "OrlentisAutomationUI/CameraActionAssignmentCard.h"

#include "OrlentisAutomation/RuleEditorTexts.h"
#include "OrlentisAutomationUI/ActionDurationControl.h"
#include "OrlentisAutomationUI/RuleEditorControls.h"

#include "CameraSupport/TypedName.h"
#include "Models/CameraActionTimeout.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/ElidedLabel.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/ToggleSwitch.h"
#include "OrlentisDesign/WorkspaceButton.h"
#include "OrlentisDesign/WorkspaceGrid.h"
#include "OrlentisDesign/WorkspaceIcon.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace orlentis {

using namespace RuleEditorTexts;

namespace {

QFrame* divider()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color: rgba(127,127,127,60);"));
    return line;
}

DesignLabel* secondary(const QString& text, TextStyle style)
{
    auto* label = new DesignLabel(text, style);
    label->setForeground(Foreground::secondary);
    label->setWrapping(true);
    return label;
}

} // namespace

CameraActionAssignmentCard::CameraActionAssignmentCard(const CameraActionAssignment& assignment,
                                                       const std::optional<CameraActionDefinition>& action,
                                                       const QList<CameraActionDevice>& devices, bool expanded,
                                                       bool showTimeout, Callbacks callbacks, QWidget* parent)
    : LibraryCardSurface(parent)
    , m_assignment(assignment)
    , m_action(action)
    , m_devices(devices)
    , m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("rule.assignment"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(20);

    auto* header = new QHBoxLayout;
    header->setSpacing(16);
    m_icon = new WorkspaceIcon(cardSymbol(action), LibraryPalette::accent(), 44);
    header->addWidget(m_icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(5);
    // One line: a long action name is shortened and shown whole in the tooltip.
    m_title = new ElidedLabel(QString(), TextStyle::headline);
    m_title->setElideMode(Qt::ElideRight);
    m_title->setObjectName(QStringLiteral("rule.assignment.title"));
    texts->addWidget(m_title);
    m_subtitle = secondary(QString(), TextStyle::subheadline);
    texts->addWidget(m_subtitle);
    header->addLayout(texts, 1);
    m_enabled = new ToggleSwitch;
    m_enabled->setObjectName(QStringLiteral("rule.assignment.enabled"));
    connect(m_enabled, &QAbstractButton::toggled, this, [this](bool on) {
        CameraActionAssignment next = m_assignment;
        next.enabled = on;
        edit(next);
    });
    header->addWidget(m_enabled);
    column->addLayout(header);

    m_disclosure = new RuleEditorDisclosure(QString(), QString(), expanded);
    m_disclosure->setObjectName(QStringLiteral("rule.assignment.disclosure"));
    connect(m_disclosure, &RuleEditorDisclosure::toggledTo, this, [this](bool on) { m_callbacks.onExpand(on); });
    column->addWidget(m_disclosure);

    m_details = new QWidget;
    auto* details = new QVBoxLayout(m_details);
    details->setContentsMargins(0, 0, 0, 0);
    details->setSpacing(20);
    details->addWidget(divider());
    auto* runOn = new DesignLabel(QStringLiteral("Run on"), TextStyle::subheadline);
    runOn->setTextStyle(TextStyle::subheadline, QFont::DemiBold);
    details->addWidget(runOn);
    m_deviceGrid = new WorkspaceGrid(workspaceGridColumns(150, 10), Qt::AlignLeft, 10);
    m_anyDevice = new RuleChoiceChip(QStringLiteral("Any device"), QStringLiteral("square.stack.3d.up"),
                                     assignment.deviceIDs.isEmpty());
    m_anyDevice->setObjectName(QStringLiteral("rule.assignment.anyDevice"));
    connect(m_anyDevice, &QAbstractButton::clicked, this, [this] {
        CameraActionAssignment next = m_assignment;
        next.deviceIDs.clear();
        edit(next);
    });
    const auto makeChip = [&](const QString& id, const QString& chipTitle, const QString& symbol) {
        auto* chip = new RuleChoiceChip(chipTitle, symbol, assignment.deviceIDs.contains(id));
        chip->setObjectName(QStringLiteral("rule.assignment.device"));
        connect(chip, &QAbstractButton::clicked, this, [this, id] { edit(togglingDevice(m_assignment, id)); });
        return chip;
    };
    for (const CameraActionDevice& device : devices)
        m_deviceChips.append({device.id, makeChip(device.id, deviceChipTitle(device), QStringLiteral("desktopcomputer"))});
    const QStringList unavailable = unavailableDeviceIDs(assignment, devices);
    for (int i = 0; i < unavailable.size(); ++i) {
        auto* chip = makeChip(unavailable[i], QStringLiteral("Unavailable device ") + QString::number(i + 1),
                              QStringLiteral("questionmark.circle"));
        chip->setAccessibleDescription(QStringLiteral("This saved selection remains active. Select to remove it."));
        m_unavailableChips.append({unavailable[i], chip});
    }
    details->addWidget(m_deviceGrid);
    m_explanation = secondary(QString(), TextStyle::subheadline);
    details->addWidget(m_explanation);
    m_unavailableNote = secondary(QStringLiteral("Unavailable devices remain selected until you remove them."),
                                  TextStyle::caption);
    details->addWidget(m_unavailableNote);
    if (devices.isEmpty())
        details->addWidget(secondary(QStringLiteral("Sign in to see your account devices."), TextStyle::caption));

    details->addWidget(divider());
    m_repeat = new RuleEditorDisclosure(QStringLiteral("Repeat limit"),
                                        QStringLiteral("Advanced \u00B7 customize the timeout for this event"), showTimeout);
    m_repeat->setObjectName(QStringLiteral("rule.assignment.repeatLimit"));
    connect(m_repeat, &RuleEditorDisclosure::toggledTo, this, [this](bool on) { m_callbacks.onShowTimeout(on); });
    details->addWidget(m_repeat);
    m_timeoutBlock = new QWidget;
    auto* timeout = new QVBoxLayout(m_timeoutBlock);
    timeout->setContentsMargins(0, 0, 0, 0);
    timeout->setSpacing(20);
    auto* row = new QHBoxLayout;
    row->addWidget(new DesignLabel(QStringLiteral("Use a custom timeout"), TextStyle::body), 1);
    m_custom = new ToggleSwitch;
    m_custom->setObjectName(QStringLiteral("rule.assignment.customTimeout"));
    m_custom->setAccessibleName(QStringLiteral("Use a custom timeout"));
    connect(m_custom, &QAbstractButton::toggled, this,
            [this](bool on) { edit(withCustomTimeout(m_assignment, on, m_action)); });
    row->addWidget(m_custom);
    timeout->addLayout(row);
    m_timeout = new ActionDurationControl(QStringLiteral("Wait before repeating"), true, CameraActionTimeout::maximum);
    m_timeout->setObjectName(QStringLiteral("rule.assignment.timeout"));
    connect(m_timeout, &ActionDurationControl::secondsEdited, this, [this](std::int64_t seconds) {
        CameraActionAssignment next = m_assignment;
        next.repeatTimeoutOverride = seconds;
        edit(next);
    });
    timeout->addWidget(m_timeout);
    m_timeoutText = secondary(QString(), TextStyle::subheadline);
    m_timeoutText->setObjectName(QStringLiteral("rule.assignment.timeoutText"));
    timeout->addWidget(m_timeoutText);
    timeout->addWidget(secondary(
        QStringLiteral("Each device keeps its own timeout. Other camera events keep their existing settings."),
        TextStyle::caption));
    details->addWidget(m_timeoutBlock);
    auto* remove = new WorkspaceButton(QStringLiteral("Remove from this automation"), WorkspaceButtonRole::destructive);
    remove->setSymbol(QStringLiteral("minus.circle"));
    remove->setObjectName(QStringLiteral("rule.assignment.remove"));
    connect(remove, &QAbstractButton::clicked, this, [this] { m_callbacks.onRemove(); });
    details->addWidget(remove, 0, Qt::AlignLeft);
    column->addWidget(m_details);
    update(assignment, action, expanded, showTimeout);
}

void CameraActionAssignmentCard::update(const CameraActionAssignment& assignment,
                                        const std::optional<CameraActionDefinition>& action, bool expanded,
                                        bool showTimeout)
{
    m_assignment = assignment;
    m_action = action;
    m_icon->setSymbol(cardSymbol(action));
    if (m_title->text() != cardTitle(action))
        m_title->setText(cardTitle(action));
    if (m_subtitle->text() != cardSubtitle(action))
        m_subtitle->setText(cardSubtitle(action));
    m_enabled->setAccessibleName(QStringLiteral("Run ")
                                 + (action ? TypedName::display(action->name) : QStringLiteral("action")));
    {
        const QSignalBlocker block(m_enabled);
        m_enabled->setChecked(assignment.enabled);
    }
    m_disclosure->setTitle(deviceSummary(assignment, m_devices));
    m_disclosure->setDetail(timeoutSummary(assignment, action));
    m_disclosure->setExpanded(expanded);
    m_details->setVisible(expanded);

    m_anyDevice->setSelected(assignment.deviceIDs.isEmpty());
    QList<QWidget*> chips{m_anyDevice};
    for (const auto& [id, chip] : m_deviceChips) {
        chip->setSelected(assignment.deviceIDs.contains(id));
        chips.append(chip);
    }
    bool anyUnavailable = false;
    for (const auto& [id, chip] : m_unavailableChips) {
        if (assignment.deviceIDs.contains(id)) {
            chip->setSelected(true);
            chips.append(chip);
            anyUnavailable = true;
        }
    }
    m_deviceGrid->setCells(chips);
    m_unavailableNote->setVisible(anyUnavailable);
    m_explanation->setText(assignment.deviceIDs.isEmpty()
                               ? QStringLiteral("Every eligible running account device runs this action.")
                               : QStringLiteral("Each selected device runs the action independently while Orlentis is running."));

    m_repeat->setExpanded(showTimeout);
    m_timeoutBlock->setVisible(showTimeout);
    {
        const QSignalBlocker block(m_custom);
        m_custom->setChecked(assignment.repeatTimeoutOverride.has_value());
    }
    m_timeout->setVisible(assignment.repeatTimeoutOverride.has_value());
    m_timeoutText->setVisible(!assignment.repeatTimeoutOverride);
    if (!assignment.repeatTimeoutOverride) {
        m_timeoutText->setText(QStringLiteral("Uses the action's timeout: ") +
                               CameraActionTimeout::description(action ? action->repeatTimeoutSeconds : 0) +
                               QLatin1Char('.'));
    }
    // The control writes only on the user's moves, so showing the stored value sends nothing back.
    if (assignment.repeatTimeoutOverride)
        m_timeout->setSeconds(*assignment.repeatTimeoutOverride);
}

void CameraActionAssignmentCard::edit(CameraActionAssignment assignment)
{
    m_assignment = assignment;
    m_callbacks.onChange(assignment);
}

} // namespace orlentis
