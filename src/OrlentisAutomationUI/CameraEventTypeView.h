#pragma once

#include "Models/CameraEvent.h"
#include "Models/CameraEventRule.h"
#include "Models/CameraRecord.h"
#include "OrlentisShellSeams/WorkspacePages.h"

#include <QHash>

#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace orlentis {

class CameraAutomationCatalog;

// The page of one event type of one camera: whether it was received and how often, its latest
// sample, the rules on it, "Connect actions" and on request its protocol keys. It only reads the
// catalog and shows a publish in the widgets it has; it is built again, from the event loop, only
// when its set of controls changes. With no such learned type it shows a header with Back over an
// empty state.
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
    // What decides which controls the page has: whether the type is known, whether it has a
    // sample, and its protocol keys. Counts, samples and rules are shown in place.
    QString structureKey() const;
    void scheduleRebuild();
    void rebuild();
    void update();

    CameraAutomationCatalog& m_catalog;
    CameraRecord m_camera;
    QString m_typeID;
    Callbacks m_callbacks;
    bool m_technicalDetails = false;
    bool m_rebuildScheduled = false;
    QVBoxLayout* m_layout = nullptr;
    QString m_builtKey;
    // The values the built page shows, updated in place.
    std::optional<CameraEvent> m_latest;
    std::vector<std::function<void()>> m_updaters;
    QVBoxLayout* m_ruleRows = nullptr;
    QWidget* m_rulesPanel = nullptr;
    QHash<QUuid, QWidget*> m_ruleRowsByID;
};

} // namespace orlentis
