#pragma once

#include "Orlentis/ShellServices.h"

#include <functional>

namespace orlentis {

// The process: one instance per session (a later launch hands its arguments over and exits 0),
// the application object and its windows, quit by Ctrl+Q, the menu or SIGTERM/SIGINT/SIGHUP
// through the one orderly termination, exit 0 once it is done. `makeServices` runs after the
// QApplication exists.
// Writes past the file size limit (ulimit -f) fail with EFBIG instead of ending the process; the
// programs it starts get the signal's default back.
void failWritesPastTheFileSizeLimit();

int runOrlentis(int argc, char** argv, const std::function<ShellServices()>& makeServices);

} // namespace orlentis
