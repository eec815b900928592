#pragma once

namespace orlentis {

// The widths that decide between the wide layout of a sectioned workspace (sidebar beside the
// content) and the narrow one (section bar above it). Lengths in device-independent pixels.
struct WorkspaceMetrics {
    // The smallest workspace width that shows the sidebar; exactly this width counts as wide.
    static constexpr int sidebarMinimumWindowWidth = 900;
    static constexpr int sidebarWidth = 218;

    static constexpr bool usesSidebar(int workspaceWidth) { return workspaceWidth >= sidebarMinimumWindowWidth; }
};

} // namespace orlentis
