#pragma once

// An automation the user-path tests run end to end: the profile's ONVIF camera on a fake device,
// monitored, with a rule on its motion that runs a stored action.

#include "UserPathSupport.h"

#include "CameraONVIF/OnvifEventNotification.h"
#include "CameraPersistence/CameraAutomationCatalog.h"
#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CatalogTestSupport.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace orlentis::test {

inline QString motionTypeID()
{
    const auto path = parseTopicPath(QStringLiteral("tns1:RuleEngine/CellMotionDetector/Motion"),
                                     {{QStringLiteral("tns1"), QStringLiteral("http://www.onvif.org/ver10/topics")}});
    return path ? eventTypeID(*path) : QString();
}

// Adds the camera "Front door" at `deviceURL` with a rule on its motion that runs `action` (already
// in the catalog), switches monitoring on, and waits for the first run to succeed: the device
// reports motion once it is subscribed. Call under ASSERT_NO_FATAL_FAILURE.
inline void runOnMotion(UserPathApp& shell, const QString& deviceURL, const CameraActionDefinition& action)
{
    CameraAutomationCatalog& automation = shell.app().automationCatalog();
    CameraRecord camera = rtspCamera(QStringLiteral("Front door"));
    camera.kind = CameraConnectionKind::onvif;
    camera.endpoint = deviceURL;
    camera.profileToken = QStringLiteral("profile_1");
    camera.username = QStringLiteral("admin");
    camera.password = QStringLiteral("secret");
    CameraEventRule rule(QUuid::createUuid(), camera.id, motionTypeID(), QStringLiteral("Motion at the door"));
    rule.phases = {CameraEventPhase::started};
    ASSERT_TRUE(automation.upsertRule(rule));
    ASSERT_TRUE(automation.upsertAssignment(CameraActionAssignment(QUuid::createUuid(), rule.id, action.id)));
    ASSERT_TRUE(automation.setMonitoring(camera.id, true));
    ASSERT_TRUE(finished(shell.app().cameraCatalog().upsert(camera)));
    const auto succeeded = [&] {
        return !automation.history().isEmpty()
               && automation.history().first().status == CameraActionExecution::Status::succeeded;
    };
    ASSERT_TRUE(waitUntil(succeeded, 90000))
        << (automation.history().isEmpty() ? std::string("no run") : automation.history().first().message.toStdString());
}

} // namespace orlentis::test
