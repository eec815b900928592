#pragma once

#include "OrlentisAutomationUI/AutomationSectionPage.h"

namespace orlentis {

// Every run the catalog holds, latest first; a row opens the run's page.
class AutomationActivitySection final : public AutomationSectionPage {
    Q_OBJECT
public:
    explicit AutomationActivitySection(AutomationSectionContext context, QWidget* parent = nullptr);

protected:
    void fillBody(QVBoxLayout* body) override;
};

} // namespace orlentis
