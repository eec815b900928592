#pragma once

#include "Models/CameraActionAssignment.h"
#include "Models/CameraActionDefinition.h"
#include "Models/CameraActionDevice.h"

#include "OrlentisDesign/LibraryCardSurface.h"

#include <QList>

#include <functional>
#include <optional>

namespace orlentis {

class ActionDurationControl;
class DesignLabel;
class ElidedLabel;
class RuleChoiceChip;
class RuleEditorDisclosure;
class ToggleSwitch;
class WorkspaceGrid;
class WorkspaceIcon;

// The card of one assignment in the rule editor: its switch, the devices that run the action and
// the repeat limit for this rule. Edits go to `onChange` at once. It holds every control it may
// need and `update` shows and hides them: opening "Repeat limit" or "Use a custom timeout" grows
// the card below the control, nothing is built again.
class CameraActionAssignmentCard final : public LibraryCardSurface {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(const CameraActionAssignment&)> onChange;
        std::function<void(bool)> onExpand;
        std::function<void(bool)> onShowTimeout;
        std::function<void()> onRemove;
    };

    CameraActionAssignmentCard(const CameraActionAssignment& assignment,
                               const std::optional<CameraActionDefinition>& action,
                               const QList<CameraActionDevice>& devices, bool expanded, bool showTimeout,
                               Callbacks callbacks, QWidget* parent = nullptr);

    // Shows the assignment, its action (none once deleted) and which parts are open.
    void update(const CameraActionAssignment& assignment, const std::optional<CameraActionDefinition>& action,
                bool expanded, bool showTimeout);

private:
    void edit(CameraActionAssignment assignment);

    CameraActionAssignment m_assignment;
    std::optional<CameraActionDefinition> m_action;
    QList<CameraActionDevice> m_devices;
    Callbacks m_callbacks;
    WorkspaceIcon* m_icon = nullptr;
    ElidedLabel* m_title = nullptr;
    DesignLabel* m_subtitle = nullptr;
    ToggleSwitch* m_enabled = nullptr;
    RuleEditorDisclosure* m_disclosure = nullptr;
    QWidget* m_details = nullptr;
    WorkspaceGrid* m_deviceGrid = nullptr;
    RuleChoiceChip* m_anyDevice = nullptr;
    QList<std::pair<QString, RuleChoiceChip*>> m_deviceChips;
    // Chips of saved devices the account no longer lists: each leaves once it is deselected.
    QList<std::pair<QString, RuleChoiceChip*>> m_unavailableChips;
    DesignLabel* m_unavailableNote = nullptr;
    DesignLabel* m_explanation = nullptr;
    RuleEditorDisclosure* m_repeat = nullptr;
    QWidget* m_timeoutBlock = nullptr;
    ToggleSwitch* m_custom = nullptr;
    DesignLabel* m_timeoutText = nullptr;
    ActionDurationControl* m_timeout = nullptr;
};

} // namespace orlentis
