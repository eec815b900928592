#include "CameraONVIF/OnvifPTZController.h"
#include "CameraONVIF/OnvifPTZService.h"
#include "CameraONVIF/SafeXmlDocument.h"

#include "Support/FakeOnvifDevice.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <clocale>

using namespace orlentis;

namespace {

std::optional<OnvifPTZNode> readNode(const char* xml)
{
    auto document = SafeXmlDocument::parse(QByteArray(xml));
    EXPECT_TRUE(document.has_value());
    return OnvifPTZNode::from(*document->root());
}

std::shared_ptr<OnvifPTZController> controllerFor(const QUrl& url, std::optional<QString> profile = std::nullopt)
{
    OnvifClient::Options options;
    options.certificatePins = std::make_shared<OnvifCertificatePins>(nullptr);
    return std::make_shared<OnvifPTZController>(url, QStringLiteral("admin"), QStringLiteral("secret"),
                                                std::move(profile), options);
}

} // namespace

TEST(OnvifPTZReaders, NodesReadXmlSchemaBooleansAndBoundedNumbers)
{
    const struct {
        const char* home;
        std::optional<bool> expected;
    } homes[] = {{" TRUE ", true}, {"1", true}, {"0", false}, {"yes", false}};
    for (const auto& c : homes) {
        const QByteArray xml = QByteArray("<PTZNode token=\"n\"><HomeSupported>") + c.home + "</HomeSupported></PTZNode>";
        EXPECT_EQ(readNode(xml.constData())->homeSupported, c.expected) << c.home;
    }
    const auto node = readNode("<PTZNode token=\"n\"><MaximumNumberOfPresets>+0</MaximumNumberOfPresets>"
                               "<SupportedPTZSpaces><ContinuousZoomVelocitySpace/></SupportedPTZSpaces></PTZNode>");
    EXPECT_EQ(node->maximumPresets, 0);
    EXPECT_FALSE(node->homeSupported);
    EXPECT_TRUE(node->supportsContinuousZoom);
    EXPECT_FALSE(node->supportsContinuousPanTilt);
    EXPECT_FALSE(readNode("<PTZNode><Name>x</Name></PTZNode>"));
    EXPECT_EQ(readNode("<PTZNode token=\"n\"><MaximumNumberOfPresets>99999999999999999999</MaximumNumberOfPresets>"
                       "</PTZNode>")->maximumPresets, std::nullopt);

    OnvifPTZService service;
    service.node = *node;
    EXPECT_EQ(service.capabilities(), (PTZCapabilities{false, true, false, false, false}));
    service.node.reset();
    service.configuration.continuousPanTiltSpace = QStringLiteral("x");
    EXPECT_EQ(service.capabilities(), (PTZCapabilities{true, false, true, false, true}));
}

TEST(OnvifPTZReaders, PresetsAndStatus)
{
    auto document = SafeXmlDocument::parse(QByteArrayLiteral(
        "<r><Preset token=\" a \"><Name> One </Name></Preset><Preset token=\"a\"><Name>Dup</Name></Preset>"
        "<Preset token=\"b\"/><Preset><Name>none</Name></Preset>"
        "<Position><PanTilt x=\" 0.5\" y=\"x\"/><Zoom x=\"-1e-1\"/></Position>"
        "<MoveStatus><PanTilt>MOVING</PanTilt></MoveStatus></r>"));
    ASSERT_TRUE(document);
    EXPECT_EQ(ptzPresets(*document->root()),
              (QList<PTZPreset>{{QStringLiteral("a"), QStringLiteral("One")}, {QStringLiteral("b"), QStringLiteral("Preset b")}}));
    const OnvifPTZStatus status = OnvifPTZStatus::from(*document->root());
    EXPECT_EQ(status.pan, 0.5);
    EXPECT_EQ(status.tilt, std::nullopt);
    EXPECT_EQ(status.zoom, -0.1);
    EXPECT_EQ(status.moveStatus, QStringLiteral("MOVING"));
}

TEST(OnvifPTZController, SharesOneResolutionAndSendsExactTextsAndNumbers)
{
    // Numbers on the wire must not follow the C library's locale.
    const char* previous = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    test::FakeOnvifDevice device;
    ASSERT_TRUE(device.isReady());
    auto controller = controllerFor(device.url());

    auto first = controller->capabilities();
    auto second = controller->presets();
    auto third = controller->continuousMoveTimeout();
    const auto capabilities = QCoro::waitFor(std::move(first));
    const auto presets = QCoro::waitFor(std::move(second));
    const double timeout = QCoro::waitFor(std::move(third));
    ASSERT_TRUE(capabilities) << capabilities.error().errorDescription().toStdString();
    EXPECT_EQ(*capabilities, (PTZCapabilities{true, true, true, true, true}));
    EXPECT_EQ(device.count(QStringLiteral("GetNodes")), 1);
    EXPECT_EQ(device.count(QStringLiteral("GetProfiles")), 1);
    EXPECT_DOUBLE_EQ(timeout, 2.5);
    ASSERT_TRUE(presets);
    EXPECT_EQ(*presets, (QList<PTZPreset>{{QStringLiteral("P&1"), QStringLiteral("A & B <1>")}}));

    ASSERT_TRUE(QCoro::waitFor(controller->move(PTZVector{1.7, 0, 0})));
    ASSERT_TRUE(QCoro::waitFor(controller->move(PTZVector{})));
    ASSERT_TRUE(QCoro::waitFor(controller->goToPreset(presets->front())));
    const auto saved = QCoro::waitFor(controller->savePreset(QStringLiteral("A & B <1>")));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->name, QStringLiteral("A & B <1>"));
    EXPECT_EQ(saved->id, QStringLiteral("P&2"));
    ASSERT_TRUE(QCoro::waitFor(controller->goHome()));
    if (previous)
        std::setlocale(LC_NUMERIC, "C");

    const QStringList requests = device.ptzRequests();
    EXPECT_EQ(device.count(QStringLiteral("GetNodes")), 1);
    EXPECT_TRUE(requests.contains(QStringLiteral(
        R"(ContinuousMove {"PanTilt": {"x": "1.0000", "y": "0.0000"}, "ProfileToken": "profile_1", "Zoom": {"x": "0.0000"}})")))
        << requests.join(u'\n').toStdString();
    EXPECT_TRUE(requests.contains(QStringLiteral(R"(Stop {"PanTilt": "true", "ProfileToken": "profile_1", "Zoom": "true"})")));
    EXPECT_TRUE(requests.contains(QStringLiteral(R"(GotoPreset {"PresetToken": "P&1", "ProfileToken": "profile_1"})")));
    EXPECT_TRUE(requests.contains(QStringLiteral(R"(SetPreset {"PresetName": "A & B <1>", "ProfileToken": "profile_1"})")));
    EXPECT_TRUE(requests.contains(QStringLiteral(R"(GotoHomePosition {"ProfileToken": "profile_1"})")));
}

TEST(OnvifPTZController, AProfileWithoutPTZBorrowsItsVideoSourcesAndAFailedResolutionIsRetried)
{
    test::FakeOnvifDevice device;
    ASSERT_TRUE(device.isReady());
    // profile_2 has no PTZ configuration but shares its video source with profile_1.
    auto controller = controllerFor(device.url(), QStringLiteral(" profile_2 "));
    ASSERT_TRUE(QCoro::waitFor(controller->stop()));
    EXPECT_EQ(device.ptzRequests().last(),
              QStringLiteral(R"(Stop {"PanTilt": "true", "ProfileToken": "profile_1", "Zoom": "true"})"));

    auto unreachable = controllerFor(QUrl(QStringLiteral("http://127.0.0.1:9/onvif/device_service")));
    EXPECT_DOUBLE_EQ(QCoro::waitFor(unreachable->continuousMoveTimeout()), OnvifPTZController::kDefaultMoveTimeout);
    EXPECT_FALSE(QCoro::waitFor(unreachable->stop()));
    EXPECT_FALSE(QCoro::waitFor(unreachable->stop()));
}
