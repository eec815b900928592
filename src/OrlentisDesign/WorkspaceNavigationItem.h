#pragma once

#include <QString>
#include <QVariant>

#include <optional>

namespace orlentis {

// One section of a sectioned workspace, as the sidebar and the section bar list it. `id` is the
// host's value for the section (any QVariant that compares by value) and is what onSelect gets.
struct WorkspaceNavigationItem {
    QVariant id;
    QString title;
    QString symbol;
    std::optional<int> count;

    // The sidebar shows a badge only for a positive count.
    bool showsCount() const { return count && *count > 0; }
};

} // namespace orlentis
