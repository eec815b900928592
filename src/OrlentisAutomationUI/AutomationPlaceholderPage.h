#pragma once

#include "OrlentisShellSeams/WorkspacePages.h"

#include <functional>

namespace orlentis {

// A pushed page whose view comes with a later part of the application: its header with Back
// and a note. It reports no edits.
class AutomationPlaceholderPage final : public HostedPage {
    Q_OBJECT
public:
    AutomationPlaceholderPage(const QString& objectName, const QString& title, const QString& subtitle,
                              const QString& symbol, const QString& message, std::function<void()> onBack,
                              QWidget* parent = nullptr);
};

} // namespace orlentis
