#pragma once

#include "OrlentisAutomationUI/CameraAutomationView.h"

#include "CameraPersistence/CameraAutomationCatalog.h"
#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CameraSnapshotStore.h"
#include "CameraPersistence/CatalogTestSupport.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/ElidedLabel.h"

#include <QApplication>
#include <QJsonArray>

#include <gtest/gtest.h>

namespace orlentis::test {

// A real automation catalog and camera catalog of one Space on a fresh database, and the workspace
// over them in a window of the given size.
class AutomationWorkspaceFixture : public CatalogFixture {
protected:
    void TearDown() override
    {
        delete view;
        CatalogFixture::TearDown();
    }

    CameraRecord addCamera(const QString& name)
    {
        CameraRecord record = rtspCamera(name);
        EXPECT_TRUE(finished(cameras.upsert(record)));
        return record;
    }

    CameraAutomationView* show(QSize size = {1320, 900}, CameraAutomationView::Options options = {})
    {
        view = new CameraAutomationView(
            AutomationsPageInputs{.catalog = &catalog, .cameras = &cameras, .snapshots = &snapshots, .devices = [this] {
                                      return devices;
                                  }},
            std::move(options));
        view->resize(size);
        view->show();
        settle();
        return view;
    }

    // Lets queued page changes and layouts run.
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }

    // The texts of the labels named `name` under the shown page, in layout order.
    QStringList texts(const QString& name) const
    {
        QStringList found;
        // Names are one-line ElidedLabels, other texts DesignLabels: both, in the page's order.
        for (auto* widget : view->currentPage()->findChildren<QWidget*>(name)) {
            if (!widget->isVisibleTo(view))
                continue;
            if (auto* label = qobject_cast<DesignLabel*>(widget))
                found.append(label->text());
            else if (auto* elided = qobject_cast<ElidedLabel*>(widget))
                found.append(elided->text());
        }
        return found;
    }

    QJsonArray storedRules() const
    {
        return storedDocument(sharedKey(QStringLiteral("automation.config.v1"))).object().value(u"rules").toArray();
    }

    CameraSnapshotStore snapshots{temporaryHome() + QStringLiteral("/cache/Orlentis/CameraSnapshots")};
    CameraCatalog cameras{spaceStore(), &snapshots};
    CameraAutomationCatalog catalog{spaceStore()};
    QList<CameraActionDevice> devices{{QStringLiteral("device-A"), QStringLiteral("This computer"), true}};
    CameraAutomationView* view = nullptr;
};

} // namespace orlentis::test
