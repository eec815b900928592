#include "OrlentisAutomation/AutomationDestination.h"

namespace orlentis {

QString title(WorkspaceSection section)
{
    switch (section) {
    case WorkspaceSection::overview:
        return QStringLiteral("Overview");
    case WorkspaceSection::actions:
        return QStringLiteral("Actions");
    case WorkspaceSection::cameras:
        return QStringLiteral("Camera Events");
    case WorkspaceSection::activity:
        return QStringLiteral("Activity");
    }
    return {};
}

QString symbol(WorkspaceSection section)
{
    switch (section) {
    case WorkspaceSection::overview:
        return QStringLiteral("square.grid.2x2");
    case WorkspaceSection::actions:
        return QStringLiteral("square.stack.3d.up");
    case WorkspaceSection::cameras:
        return QStringLiteral("video");
    case WorkspaceSection::activity:
        return QStringLiteral("clock.arrow.circlepath");
    }
    return {};
}

} // namespace orlentis
