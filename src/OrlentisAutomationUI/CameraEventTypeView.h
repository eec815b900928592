#pragma once

#include "Models/CameraEvent.h"
#include "Models/CameraEventRule.h"
#include "Models/CameraRecord.h"
#include "OrlentisShellSeams/WorkspacePages.h"

#include <functional>

class QVBoxLayout;

namespace orlentis {

class CameraAutomationCatalog;

// The page of one event type of one camera: whether it was received and how often, its latest
// sample, the rules on it, "Connect actions" and on request its protocol keys. It only reads the
// catalog and draws its content again, from the event loop, when the catalog publishes. With no
// such learned type it shows a header with Back over an empty state.
class CameraEventTypeView final : public HostedPage {
    Q_OBJECT

public:
    struct Callbacks {
        std::function<void()> onBack;
        std::function<void(const CameraEventRule&)> onRule;
        std::function<void(const CameraEvent&)> onSample;
    };

    CameraEventTypeView(CameraAutomationCatalog& catalog, CameraRecord camera, QString typeID, Callbacks callbacks,
                        QWidget* parent = nullptr);

private:
    void scheduleRebuild();
    void rebuild();

    CameraAutomationCatalog& m_catalog;
    CameraRecord m_camera;
    QString m_typeID;
    Callbacks m_callbacks;
    bool m_technicalDetails = false;
    bool m_rebuildScheduled = false;
    QVBoxLayout* m_layout = nullptr;
};

} // namespace orlentis
