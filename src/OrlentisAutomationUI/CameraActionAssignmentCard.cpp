#include "OrlentisAutomationUI/CameraActionAssignmentCard.h"

#include "OrlentisAutomation/RuleEditorTexts.h"
#include "OrlentisAutomationUI/ActionDurationControl.h"
#include "OrlentisAutomationUI/RuleEditorControls.h"

#include "Models/CameraActionTimeout.h"
#include "OrlentisDesign/DesignLabel.h"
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
    header->addWidget(new WorkspaceIcon(cardSymbol(action), LibraryPalette::accent(), 44));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(5);
    auto* title = new DesignLabel(cardTitle(action), TextStyle::headline);
    title->setObjectName(QStringLiteral("rule.assignment.title"));
    title->setWrapping(true);
    texts->addWidget(title);
    texts->addWidget(secondary(cardSubtitle(action), TextStyle::subheadline));
    header->addLayout(texts, 1);
    m_enabled = new ToggleSwitch;
    m_enabled->setObjectName(QStringLiteral("rule.assignment.enabled"));
    m_enabled->setAccessibleName(QStringLiteral("Run ") + (action ? action->name : QStringLiteral("action")));
    connect(m_enabled, &QAbstractButton::toggled, this, [this](bool on) {
        CameraActionAssignment next = m_assignment;
        next.enabled = on;
        edit(next);
    });
    header->addWidget(m_enabled);
    column->addLayout(header);

    m_disclosure = new RuleEditorDisclosure(deviceSummary(assignment, devices), timeoutSummary(assignment, action),
                                            expanded);
    m_disclosure->setObjectName(QStringLiteral("rule.assignment.disclosure"));
    connect(m_disclosure, &RuleEditorDisclosure::toggledTo, this, [this](bool on) { m_callbacks.onExpand(on); });
    column->addWidget(m_disclosure);

    if (expanded) {
        column->addWidget(divider());
        auto* runOn = new DesignLabel(QStringLiteral("Run on"), TextStyle::subheadline);
        runOn->setTextStyle(TextStyle::subheadline, QFont::DemiBold);
        column->addWidget(runOn);
        auto* grid = new WorkspaceGrid(workspaceGridColumns(150, 10), Qt::AlignLeft, 10);
        m_anyDevice = new RuleChoiceChip(QStringLiteral("Any device"), QStringLiteral("square.stack.3d.up"),
                                         assignment.deviceIDs.isEmpty());
        m_anyDevice->setObjectName(QStringLiteral("rule.assignment.anyDevice"));
        connect(m_anyDevice, &QAbstractButton::clicked, this, [this] {
            CameraActionAssignment next = m_assignment;
            next.deviceIDs.clear();
            edit(next);
        });
        grid->addWidget(m_anyDevice);
        const auto addChip = [&](const QString& id, const QString& chipTitle, const QString& symbol) {
            auto* chip = new RuleChoiceChip(chipTitle, symbol, assignment.deviceIDs.contains(id));
            chip->setObjectName(QStringLiteral("rule.assignment.device"));
            connect(chip, &QAbstractButton::clicked, this, [this, id] { edit(togglingDevice(m_assignment, id)); });
            grid->addWidget(chip);
            m_deviceChips.append({id, chip});
            return chip;
        };
        for (const CameraActionDevice& device : devices)
            addChip(device.id, deviceChipTitle(device), QStringLiteral("desktopcomputer"));
        const QStringList unavailable = unavailableDeviceIDs(assignment, devices);
        for (int i = 0; i < unavailable.size(); ++i) {
            auto* chip = addChip(unavailable[i], QStringLiteral("Unavailable device ") + QString::number(i + 1),
                                 QStringLiteral("questionmark.circle"));
            chip->setAccessibleDescription(QStringLiteral("This saved selection remains active. Select to remove it."));
        }
        column->addWidget(grid);
        m_explanation = secondary(QString(), TextStyle::subheadline);
        column->addWidget(m_explanation);
        if (!unavailable.isEmpty())
            column->addWidget(secondary(QStringLiteral("Unavailable devices remain selected until you remove them."),
                                        TextStyle::caption));
        if (devices.isEmpty())
            column->addWidget(secondary(QStringLiteral("Sign in to see your account devices."), TextStyle::caption));

        column->addWidget(divider());
        auto* repeat = new RuleEditorDisclosure(QStringLiteral("Repeat limit"),
                                                QStringLiteral("Advanced \u00B7 customize the timeout for this event"),
                                                showTimeout);
        repeat->setObjectName(QStringLiteral("rule.assignment.repeatLimit"));
        connect(repeat, &RuleEditorDisclosure::toggledTo, this, [this](bool on) { m_callbacks.onShowTimeout(on); });
        column->addWidget(repeat);
        if (showTimeout) {
            auto* row = new QHBoxLayout;
            row->addWidget(new DesignLabel(QStringLiteral("Use a custom timeout"), TextStyle::body), 1);
            m_custom = new ToggleSwitch;
            m_custom->setObjectName(QStringLiteral("rule.assignment.customTimeout"));
            m_custom->setAccessibleName(QStringLiteral("Use a custom timeout"));
            connect(m_custom, &QAbstractButton::toggled, this,
                    [this](bool on) { edit(withCustomTimeout(m_assignment, on, m_action)); });
            row->addWidget(m_custom);
            column->addLayout(row);
            if (assignment.repeatTimeoutOverride) {
                m_timeout = new ActionDurationControl(QStringLiteral("Wait before repeating"), true,
                                                      CameraActionTimeout::maximum);
                m_timeout->setObjectName(QStringLiteral("rule.assignment.timeout"));
                connect(m_timeout, &ActionDurationControl::secondsEdited, this, [this](std::int64_t seconds) {
                    CameraActionAssignment next = m_assignment;
                    next.repeatTimeoutOverride = seconds;
                    edit(next);
                });
                column->addWidget(m_timeout);
            } else {
                m_timeoutText = secondary(QString(), TextStyle::subheadline);
                m_timeoutText->setObjectName(QStringLiteral("rule.assignment.timeoutText"));
                column->addWidget(m_timeoutText);
            }
            column->addWidget(secondary(
                QStringLiteral("Each device keeps its own timeout. Other camera events keep their existing settings."),
                TextStyle::caption));
        }
        auto* remove = new WorkspaceButton(QStringLiteral("Remove from this automation"),
                                           WorkspaceButtonRole::destructive);
        remove->setSymbol(QStringLiteral("minus.circle"));
        remove->setObjectName(QStringLiteral("rule.assignment.remove"));
        connect(remove, &QAbstractButton::clicked, this, [this] { m_callbacks.onRemove(); });
        column->addWidget(remove, 0, Qt::AlignLeft);
    }
    update(assignment);
}

QString CameraActionAssignmentCard::structureKey(const CameraActionAssignment& assignment,
                                                 const std::optional<CameraActionDefinition>& action,
                                                 const QList<CameraActionDevice>& devices, bool expanded,
                                                 bool showTimeout)
{
    QStringList parts{assignment.id.toString(), action ? action->name + QString::number(int(action->kind)) : QString(),
                      QString::number(devices.size()), expanded ? QStringLiteral("open") : QStringLiteral("closed")};
    if (expanded) {
        parts << unavailableDeviceIDs(assignment, devices).join(u'\n') << QString::number(showTimeout)
              << QString::number(assignment.repeatTimeoutOverride.has_value());
    }
    return parts.join(u'|');
}

void CameraActionAssignmentCard::update(const CameraActionAssignment& assignment)
{
    m_assignment = assignment;
    {
        const QSignalBlocker block(m_enabled);
        m_enabled->setChecked(assignment.enabled);
    }
    m_disclosure->setTitle(deviceSummary(assignment, m_devices));
    m_disclosure->setDetail(timeoutSummary(assignment, m_action));
    if (m_anyDevice)
        m_anyDevice->setSelected(assignment.deviceIDs.isEmpty());
    for (const auto& [id, chip] : m_deviceChips)
        chip->setSelected(assignment.deviceIDs.contains(id));
    if (m_explanation) {
        m_explanation->setText(assignment.deviceIDs.isEmpty()
                                   ? QStringLiteral("Every eligible running account device runs this action.")
                                   : QStringLiteral(
                                         "Each selected device runs the action independently while Orlentis is running."));
    }
    if (m_custom) {
        const QSignalBlocker block(m_custom);
        m_custom->setChecked(assignment.repeatTimeoutOverride.has_value());
    }
    if (m_timeoutText && !assignment.repeatTimeoutOverride) {
        m_timeoutText->setText(QStringLiteral("Uses the action's timeout: ") +
                               CameraActionTimeout::description(m_action ? m_action->repeatTimeoutSeconds : 0) +
                               QLatin1Char('.'));
    }
    // The control writes only on the user's moves, so showing the stored value sends nothing back.
    if (m_timeout && assignment.repeatTimeoutOverride)
        m_timeout->setSeconds(*assignment.repeatTimeoutOverride);
}

void CameraActionAssignmentCard::edit(CameraActionAssignment assignment)
{
    m_assignment = assignment;
    m_callbacks.onChange(assignment);
}

} // namespace orlentis
