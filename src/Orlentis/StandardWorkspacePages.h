#pragma once

#include "OrlentisShellSeams/WorkspacePages.h"

namespace orlentis {

// The builders the application uses: each real page plugs its builder in here; the rest are
// placeholders.
WorkspacePageFactories standardWorkspacePages();

} // namespace orlentis
