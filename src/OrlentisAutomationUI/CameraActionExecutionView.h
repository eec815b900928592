#pragma once

#include "OrlentisDesign/WorkspacePage.h"

#include "Models/CameraActionDevice.h"
#include "Models/CameraActionExecution.h"
#include "Models/CameraRecord.h"

#include <QStringList>

#include <functional>

namespace orlentis {

// The page of one action run: its status, message, camera and device, and for each saved
// capture of ours "Open saved capture", "Show in Files" and "Copy Path".
class CameraActionExecutionView final : public WorkspacePage {
    Q_OBJECT
public:
    CameraActionExecutionView(CameraActionExecution execution, QList<CameraRecord> cameras,
                              QList<CameraActionDevice> devices, std::function<void()> onBack,
                              QStringList captureRoots, QWidget* parent = nullptr);

    const CameraActionExecution& execution() const { return m_execution; }

private:
    CameraActionExecution m_execution;
};

} // namespace orlentis
