#include "Orlentis/StandardWorkspacePages.h"

#include "OrlentisAutomationUI/CameraAutomationView.h"
#include "OrlentisLibrary/CameraLibraryPage.h"

namespace orlentis {

WorkspacePageFactories standardWorkspacePages()
{
    WorkspacePageFactories factories;
    factories.library = [](const LibraryPageInputs& inputs, QWidget* parent) -> LibraryPage* {
        return new CameraLibraryPage(inputs, parent);
    };
    factories.automations = [](const AutomationsPageInputs& inputs, QWidget* parent) -> HostedPage* {
        return new CameraAutomationView(inputs, parent);
    };
    return factories;
}

} // namespace orlentis
