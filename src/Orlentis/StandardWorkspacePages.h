#pragma once

#include "OrlentisShellSeams/WorkspacePages.h"

namespace orlentis {

// The builders of the pages that need only their inputs (the library, Automations); the scenes add
// the ones that need the application.
WorkspacePageFactories standardWorkspacePages();

} // namespace orlentis
