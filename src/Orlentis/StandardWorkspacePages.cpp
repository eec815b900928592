#include "Orlentis/StandardWorkspacePages.h"

#include "OrlentisLibrary/CameraLibraryPage.h"

namespace orlentis {

WorkspacePageFactories standardWorkspacePages()
{
    WorkspacePageFactories factories = WorkspacePageFactories::placeholders();
    factories.library = [](const LibraryPageInputs& inputs, QWidget* parent) -> LibraryPage* {
        return new CameraLibraryPage(inputs, parent);
    };
    return factories;
}

} // namespace orlentis
