#pragma once

#include "Models/CameraActionDefinition.h"
#include "Models/CameraActionExecution.h"
#include "Models/CameraEvent.h"
#include "Models/CameraEventRule.h"

#include <QString>
#include <QUuid>

#include <variant>

namespace orlentis {

// The sections of the automation workspace, in the order the sidebar lists them.
enum class WorkspaceSection { overview, actions, cameras, activity };

inline constexpr WorkspaceSection kAllWorkspaceSections[]{WorkspaceSection::overview, WorkspaceSection::actions,
                                                          WorkspaceSection::cameras, WorkspaceSection::activity};

// "Overview", "Actions", "Camera Events", "Activity".
QString title(WorkspaceSection section);
QString symbol(WorkspaceSection section);

// The events page of one camera.
struct CameraDestination {
    QUuid cameraID;
    bool operator==(const CameraDestination&) const = default;
};

// One event type of one camera.
struct EventTypeDestination {
    QUuid cameraID;
    QString typeID;
    bool operator==(const EventTypeDestination&) const = default;
};

// A page pushed on the workspace's stack, with a copy of its value taken when it was pushed:
// the action editor, a camera's events page, an event type, the rule editor, one event sample,
// one action run.
using AutomationDestination = std::variant<CameraActionDefinition, CameraDestination, EventTypeDestination,
                                           CameraEventRule, CameraEvent, CameraActionExecution>;

// A navigation as the unsaved-changes guard holds it: a section, or a page to push.
using NavigationIntent = std::variant<WorkspaceSection, AutomationDestination>;

} // namespace orlentis
