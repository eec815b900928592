#include "Orlentis/StandardWorkspacePages.h"

#include "OrlentisAutomationUI/CameraAutomationView.h"
#include "OrlentisLibrary/CameraLibraryPage.h"

namespace orlentis {

WorkspacePageFactories standardWorkspacePages()
{
    WorkspacePageFactories factories = WorkspacePageFactories::placeholders();
    factories.library = [](const LibraryPageInputs& inputs, QWidget* parent) -> LibraryPage* {
        return new CameraLibraryPage(inputs, parent);
    };
    const auto placeholder = factories.automations;
    factories.automations = [placeholder](const AutomationsPageInputs& inputs, QWidget* parent) -> HostedPage* {
        if (!inputs.catalog)
            return placeholder(inputs, parent);
        return new CameraAutomationView(inputs, parent);
    };
    return factories;
}

} // namespace orlentis
