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
class RuleChoiceChip;
class RuleEditorDisclosure;
class ToggleSwitch;

// The card of one assignment in the rule editor: its switch, the devices that run the action and
// the repeat limit for this rule. Edits go to `onChange` at once; the owner rebuilds the card from
// the event loop when `structureKey` changes, else calls `update`.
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

    static QString structureKey(const CameraActionAssignment& assignment,
                                const std::optional<CameraActionDefinition>& action,
                                const QList<CameraActionDevice>& devices, bool expanded, bool showTimeout);
    void update(const CameraActionAssignment& assignment);

private:
    void edit(CameraActionAssignment assignment);

    CameraActionAssignment m_assignment;
    std::optional<CameraActionDefinition> m_action;
    QList<CameraActionDevice> m_devices;
    Callbacks m_callbacks;
    ToggleSwitch* m_enabled = nullptr;
    RuleEditorDisclosure* m_disclosure = nullptr;
    RuleChoiceChip* m_anyDevice = nullptr;
    QList<std::pair<QString, RuleChoiceChip*>> m_deviceChips;
    DesignLabel* m_explanation = nullptr;
    ToggleSwitch* m_custom = nullptr;
    DesignLabel* m_timeoutText = nullptr;
    ActionDurationControl* m_timeout = nullptr;
};

} // namespace orlentis
