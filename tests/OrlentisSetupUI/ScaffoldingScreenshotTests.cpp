#include "OrlentisSetupUI/CameraConnectionPicker.h"
#include "OrlentisSetupUI/CameraDiscoveryRow.h"
#include "OrlentisSetupUI/CameraSetupLabel.h"
#include "OrlentisSetupUI/CameraSetupPage.h"
#include "OrlentisSetupUI/CameraSetupSection.h"
#include "SetupScreenshots.h"

#include <QLineEdit>

#include <gtest/gtest.h>

using namespace orlentis;

TEST(SetupScreenshots, Scaffolding)
{
    if (!test::screenshotsWanted())
        GTEST_SKIP() << "set ORLENTIS_SETUP_SCREENSHOTS to a folder to write them";
    test::writeScreenshots(QStringLiteral("scaffolding"), [] {
        auto* page = new CameraSetupPage(QStringLiteral("Add a camera."),
                                         QStringLiteral("Choose how Orlentis reaches the camera, then fill in its connection."),
                                         QStringLiteral("video.badge.plus"));
        auto* pickerSection = new CameraSetupSection(QStringLiteral("Connection"), QStringLiteral("Every kind is always offered."));
        pickerSection->addWidget(new CameraConnectionPicker(CameraConnectionKind::uniFiProtect));
        page->addWidget(pickerSection);
        auto* rows = new CameraSetupSection(QStringLiteral("Cameras"), {});
        rows->addWidget(new CameraDiscoveryRow(QStringLiteral("Lobby"), QStringLiteral("10.0.0.12 · 1 camera added"),
                                               QStringLiteral("video"), false));
        rows->addWidget(new CameraDiscoveryRow(QStringLiteral("<b>Garage</b>"),
                                               QStringLiteral("A long detail text that wraps onto a second line and is then "
                                                              "cut short at its end because rows show two lines at most, "
                                                              "whatever the peer sends us here"),
                                               QStringLiteral("diamond"), true));
        auto* status = new CameraSetupLabel(QStringLiteral("exclamationmark.triangle"), QStringLiteral("Something failed."));
        status->setColor(Appearance::shared().systemOrange());
        rows->addWidget(status);
        page->addWidget(rows);
        auto* field = new CameraSetupSection;
        auto* edit = new QLineEdit;
        edit->setPlaceholderText(QStringLiteral("Filter by name or address"));
        field->addWidget(edit);
        page->addWidget(field);
        return page;
    }, QSize(760, 760));
}
