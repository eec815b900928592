#pragma once

#include "OrlentisShellSeams/WorkspacePages.h"

namespace orlentis::test {

// Every builder a placeholder that reports no edits.
WorkspacePageFactories placeholderWorkspacePages();

} // namespace orlentis::test
