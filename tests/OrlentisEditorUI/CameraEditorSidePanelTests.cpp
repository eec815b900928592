#include "OrlentisEditorUI/CameraEditorSidePanel.h"
#include "OrlentisEditorUI/CameraStreamCard.h"
#include "OrlentisEditorUI/CameraStreamPicker.h"
#include "OrlentisEditorUI/EditorSection.h"

#include "CameraONVIF/OnvifCertificatePins.h"
#include "OrlentisEditor/CameraEditorTestSupport.h"
#include "Support/FakeOnvifDevice.h"

#include <QAccessible>
#include <QLabel>
#include <QTest>

using namespace orlentis;
using namespace orlentis::test;

namespace {

using Content = CameraEditorSidePanel::Content;

QStringList sectionNames(const QWidget& panel)
{
    QStringList names;
    for (auto* child : panel.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->objectName().startsWith(QStringLiteral("section.")))
            names.append(child->objectName());
    return names;
}

QString shownText(const QWidget& panel, const QString& name)
{
    auto* label = panel.findChild<QLabel*>(name);
    return label ? label->text() : QString();
}

// Opens each ONVIF profile's stream address for real (GetStreamUri at the device), then holds the
// probe of "Profile_1" until the test opens the gate, so the order of the later ones is the queue's.
QCoro::Task<CameraStreamProbeResult> openAndHold(CameraStreamProbeJob job, std::shared_ptr<Gate> gate)
{
    auto opened = co_await job.open();
    if (job.key == QStringLiteral("Profile_1"))
        co_await gate->wait();
    CameraStreamProbeResult result;
    result.error = opened ? QStringLiteral("Held by the test") : opened.error().errorDescription();
    co_return result;
}

} // namespace

class CameraEditorSidePanelTest : public CameraEditorTest {};

TEST_F(CameraEditorSidePanelTest, ClickingAStreamCardChoosesItAndPreviewsItNext)
{
    FakeOnvifDevice device({QStringLiteral("--profiles"), QStringLiteral("3"), QStringLiteral("--manufacturer"),
                            QStringLiteral("<b>x</b>")});
    ASSERT_TRUE(device.isReady());
    auto gate = std::make_shared<Gate>();

    CameraEditorModel::Inputs inputs;
    inputs.catalog = &catalog;
    inputs.rhombusCatalog = &rhombusCatalog;
    inputs.onClose = [](bool) {};
    inputs.connections = CameraSetupConnections::standard();
    inputs.connections.onvifClient = [](QUrl endpoint, QString username, QString password) {
        OnvifClient::Options options;
        options.certificatePins = std::make_shared<OnvifCertificatePins>(nullptr);
        return std::make_shared<OnvifClient>(std::move(endpoint), std::move(username), std::move(password), options);
    };
    inputs.prober = [gate](CameraStreamProbeJob job, double, std::optional<double>,
                           std::shared_ptr<CameraStreamProbe::Cancellation>) { return openAndHold(std::move(job), gate); };
    model = std::make_unique<CameraEditorModel>(std::move(inputs));
    CameraEditorSidePanel panel(*model);
    panel.resize(600, 900);
    panel.show();
    EXPECT_EQ(panel.shownContent(), Content::discovery);

    model->applyDiscoveredONVIFCamera(discovered(QStringLiteral("Fake"), device.url().toString(), QStringLiteral("urn:fake")));
    model->setUsername(QStringLiteral("admin"));
    model->setPassword(QStringLiteral("secret"));
    model->finishEditing([&] { model->connectONVIF(); });
    EXPECT_EQ(panel.shownContent(), Content::onvifDetails);
    ASSERT_TRUE(waitUntil([&] { return panel.findChild<CameraStreamCard*>(QStringLiteral("stream.Profile_3")); }, 20000));
    EXPECT_EQ(sectionNames(panel), (QStringList{QStringLiteral("section.details"), QStringLiteral("section.streams")}));
    ASSERT_TRUE(waitUntil([&] { return device.streamRequests() == QStringList{QStringLiteral("Profile_1")}; }, 20000));

    auto* third = panel.findChild<CameraStreamCard*>(QStringLiteral("stream.Profile_3"));
    EXPECT_FALSE(third->isSelected());
    QTest::mouseClick(third, Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_EQ(model->onvifSelection(), QStringLiteral("Profile_3"));
    EXPECT_TRUE(third->isSelected());
    EXPECT_FALSE(panel.findChild<CameraStreamCard*>(QStringLiteral("stream.Profile_1"))->isSelected());

    gate->open();
    ASSERT_TRUE(waitUntil([&] { return device.streamRequests().size() == 3; }, 20000));
    EXPECT_EQ(device.streamRequests(), (QStringList{QStringLiteral("Profile_1"), QStringLiteral("Profile_3"),
                                                    QStringLiteral("Profile_2")}));

    // The device's own name for itself is shown as the text it is.
    auto* manufacturer = panel.findChild<QLabel*>(QStringLiteral("detail.Manufacturer"));
    ASSERT_NE(manufacturer, nullptr);
    EXPECT_EQ(manufacturer->text(), QStringLiteral("<b>x</b>"));
    EXPECT_EQ(manufacturer->textFormat(), Qt::PlainText);
    EXPECT_EQ(shownText(panel, QStringLiteral("detail.Serial Number")), QStringLiteral("SN-0001"));
    // A screen reader reads each value, with its row's label beside it.
    QAccessibleInterface* serial = QAccessible::queryAccessibleInterface(panel.findChild<QLabel*>(QStringLiteral("detail.Serial Number")));
    ASSERT_TRUE(serial);
    EXPECT_EQ(serial->text(QAccessible::Name), QStringLiteral("SN-0001"));
    EXPECT_EQ(serial->text(QAccessible::Description), QStringLiteral("Serial Number"));
    // Every card came through the rebuilds as the same widget.
    EXPECT_EQ(panel.findChild<CameraStreamCard*>(QStringLiteral("stream.Profile_3")), third);
    model->disappear();
}

TEST_F(CameraEditorSidePanelTest, AFailedConnectOfANewCameraShowsOnlyItsError)
{
    auto& model = makeModel();
    CameraEditorSidePanel panel(model);
    EXPECT_EQ(panel.shownContent(), Content::discovery);
    model.applyDiscoveredONVIFCamera(discovered(QStringLiteral("Gone"), QStringLiteral("http://127.0.0.1:9/onvif/device_service"),
                                                QStringLiteral("urn:gone"), QStringLiteral("SN-9")));
    // A discovered identity alone gives the Details section its rows.
    EXPECT_EQ(panel.shownContent(), Content::onvifDetails);
    EXPECT_EQ(shownText(panel, QStringLiteral("detail.Serial Number")), QStringLiteral("SN-9"));
    EXPECT_EQ(shownText(panel, QStringLiteral("detail.Identifier")), QStringLiteral("urn:gone"));

    model.finishEditing([&] { model.connectONVIF(); });
    ASSERT_TRUE(waitUntil([&] { return !model.isConnectingONVIF(); }));
    ASSERT_TRUE(model.onvifConnectionError());
    EXPECT_EQ(sectionNames(panel), QStringList{QStringLiteral("section.details")});
    EXPECT_EQ(shownText(panel, QStringLiteral("detailsText")), *model.onvifConnectionError());
    EXPECT_EQ(panel.findChild<QLabel*>(QStringLiteral("detail.Serial Number")), nullptr);

    // A page without a discovery panel shows nothing until a connection starts.
    auto& sheet = makeModel(std::nullopt, false);
    EXPECT_EQ(CameraEditorSidePanel::content(sheet), Content::none);
}

TEST_F(CameraEditorSidePanelTest, DeviceDetailFieldsAreTrimmedAndOrdered)
{
    CameraDeviceIdentity identity;
    identity.manufacturer = QStringLiteral("  Acme \n");
    identity.model = QStringLiteral("   ");
    identity.serialNumber = QStringLiteral("SN");
    identity.onvifEndpointReference = QStringLiteral("urn:uuid:1");
    identity.discoveryScopes = {QStringLiteral("onvif://www.onvif.org/name/Cam")};
    EXPECT_EQ(CameraDeviceDetails::fields(identity),
              (QList<DeviceDetailField>{{QStringLiteral("Manufacturer"), QStringLiteral("Acme")},
                                        {QStringLiteral("Serial Number"), QStringLiteral("SN")},
                                        {QStringLiteral("Identifier"), QStringLiteral("urn:uuid:1")}}));

    // What the device sent shows without its control characters: an override reverses nothing, a
    // tab or line break is a space.
    const struct {
        QString sent;
        QString shown;
    } controls[] = {
        {QStringLiteral("Ac\u202Eme 14x LTR"), QStringLiteral("Acme 14x LTR")},
        {QStringLiteral("Acme\tVision"), QStringLiteral("Acme Vision")},
        {QStringLiteral("Acme\u2066 Vision\u2069\x1b[2J"), QStringLiteral("Acme Vision[2J")},
    };
    for (const auto& control : controls) {
        CameraDeviceIdentity sent;
        sent.manufacturer = control.sent;
        EXPECT_EQ(CameraDeviceDetails::fields(sent),
                  (QList<DeviceDetailField>{{QStringLiteral("Manufacturer"), control.shown}}))
            << control.shown.toStdString();
    }

    auto& model = makeModel();
    DiscoveredOnvifCamera scopesOnly = discovered(QStringLiteral("Cam"), QStringLiteral("http://127.0.0.1:9/onvif/device_service"),
                                                  QStringLiteral(" "));
    scopesOnly.deviceIdentity = CameraDeviceIdentity{};
    scopesOnly.deviceIdentity.discoveryScopes = {QStringLiteral("onvif://www.onvif.org/name/Cam")};
    model.applyDiscoveredONVIFCamera(scopesOnly);
    ASSERT_TRUE(model.deviceIdentity());
    EXPECT_EQ(CameraDeviceDetails::onvifContent(model).text,
              QStringLiteral("The camera has discovery metadata but no displayable device details."));
}

TEST_F(CameraEditorSidePanelTest, AttachedCamerasBecomeCardsThatChooseTheCamera)
{
    const AttachedCameraFormat hd{1280, 720, 30};
    const AttachedCameraFormat vga{640, 480, 15};
    fakes.devices = {AttachedCameraDevice{QStringLiteral("cam-1"), QStringLiteral("Desk <b>cam</b>"), {hd, vga}},
                     AttachedCameraDevice{QStringLiteral("cam-2"), QStringLiteral("USB"), {}}};
    auto& model = makeModel();
    CameraEditorSidePanel panel(model);
    model.setKind(CameraConnectionKind::attached);
    EXPECT_EQ(panel.shownContent(), Content::none);
    model.attachedCamerasDidChange();
    ASSERT_TRUE(waitUntil([&] { return model.attachedDevices().size() == 2; }));
    EXPECT_EQ(panel.shownContent(), Content::attachedCameras);
    EXPECT_EQ(sectionNames(panel), QStringList{QStringLiteral("section.attachedCameras")});
    auto* section = panel.findChild<EditorSection*>(QStringLiteral("section.attachedCameras"));
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->footerText(),
              QStringLiteral("Choose a camera. Orlentis opens each one briefly, one at a time, to show its picture."));

    const CameraStreamOption desk = CameraEditorSidePanel::attachedStreamOption(model, model.attachedDevices()[0]);
    EXPECT_EQ(desk.subtitle, QStringLiteral("This Computer"));
    EXPECT_EQ(desk.codec, QStringLiteral("H.264"));
    EXPECT_EQ(desk.width, 1280);
    EXPECT_EQ(desk.frameRate, 30);
    EXPECT_EQ(desk.audio, std::nullopt);
    EXPECT_TRUE(desk.audioAdvertised);
    const CameraStreamOption usb = CameraEditorSidePanel::attachedStreamOption(model, model.attachedDevices()[1]);
    EXPECT_EQ(usb.width, std::nullopt);
    EXPECT_EQ(usb.frameRate, std::nullopt);

    panel.resize(600, 800);
    panel.show();
    QTest::mouseClick(panel.findChild<CameraStreamCard*>(QStringLiteral("stream.cam-1")), Qt::LeftButton, {}, QPoint(40, 40));
    ASSERT_TRUE(model.attachedReference());
    EXPECT_EQ(model.attachedReference()->captureDeviceID, QStringLiteral("cam-1"));
    EXPECT_EQ(model.name(), QStringLiteral("Desk <b>cam</b>"));
    EXPECT_TRUE(panel.findChild<CameraStreamCard*>(QStringLiteral("stream.cam-1"))->isSelected());

    // The referenced format and the microphone belong to the referenced device only.
    AttachedCameraReference reference = *model.attachedReference();
    reference.format = vga;
    reference.audioEnabled = true;
    model.setAttachedReference(reference);
    const CameraStreamOption chosen = CameraEditorSidePanel::attachedStreamOption(model, model.attachedDevices()[0]);
    EXPECT_EQ(chosen.width, 640);
    EXPECT_EQ(chosen.audio, (CameraStreamOption::Audio{QStringLiteral("Microphone"), std::nullopt, std::nullopt}));
    EXPECT_EQ(CameraEditorSidePanel::attachedStreamOption(model, model.attachedDevices()[1]).audio, std::nullopt);
    model.disappear();
}
