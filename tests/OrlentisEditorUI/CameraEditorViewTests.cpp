#include "OrlentisEditor/CameraEditorTestSupport.h"

#include "AttachedCameras/AttachedCameraDiscovery.h"
#include "AttachedCameras/AttachedCameraMonitor.h"
#include "AttachedCameras/SyntheticCaptureBackend.h"
#include "AttachedCameras/SyntheticCaptureDevice.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/ToggleSwitch.h"
#include "OrlentisDesign/WorkspaceButton.h"
#include "OrlentisEditorUI/AttachedCameraSettingsView.h"
#include "OrlentisSetupUI/CameraConnectionPicker.h"
#include "OrlentisSetupUI/CameraDiscoveryRow.h"
#include "OrlentisEditorUI/CameraEditorView.h"
#include "OrlentisEditorUI/CameraNameSection.h"
#include "OrlentisEditorUI/CameraStreamingSection.h"
#include "OrlentisEditorUI/ConnectionSection.h"
#include "OrlentisEditorUI/EditorTextField.h"
#include "OrlentisEditorUI/PTZSpeedControls.h"

#include "OrlentisEditorUI/RevealingPasswordTextField.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QSignalSpy>
#include <QFocusEvent>
#include <QLineEdit>
#include <QSlider>
#include <QTest>

namespace orlentis::test {
namespace {

class CameraEditorViewTest : public CameraEditorTest {
protected:
    void TearDown() override
    {
        view.reset();
        CameraEditorTest::TearDown();
    }

    CameraEditorView& makeView(std::optional<CameraRecord> camera = std::nullopt, bool embedded = true)
    {
        CameraEditorModel::Inputs inputs;
        inputs.catalog = &catalog;
        inputs.uniFiSystemCatalog = &uniFiCatalog;
        inputs.rhombusCatalog = &rhombusCatalog;
        inputs.camera = std::move(camera);
        inputs.onSaved = [this](const QUuid& id) { saved.append(id); };
        if (embedded)
            inputs.onClose = [this](bool afterSave) { closes.append(afterSave); };
        inputs.connections = fakes.connections();
        inputs.prober = probes.prober();
        view = std::make_unique<CameraEditorView>(std::move(inputs));
        view->resize(1200, 900);
        return *view;
    }

    static void focusOut(QWidget* widget)
    {
        QFocusEvent event(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(widget, &event);
    }
    static void focusIn(QWidget* widget)
    {
        QFocusEvent event(QEvent::FocusIn, Qt::TabFocusReason);
        QApplication::sendEvent(widget, &event);
    }

    std::unique_ptr<CameraEditorView> view;
};

CameraRecord savedCamera(CameraConnectionKind kind)
{
    CameraRecord record;
    record.id = QUuid::createUuid();
    record.name = QStringLiteral("Porch");
    record.kind = kind;
    record.endpoint = kind == CameraConnectionKind::onvif ? QStringLiteral("http://127.0.0.1:8080/onvif/device_service")
                                                          : QStringLiteral("rtsp://127.0.0.1:8554/h264");
    return record;
}

TEST_F(CameraEditorViewTest, SectionsFollowTheKindInOrder)
{
    const QString kind = QStringLiteral("Connection kind");
    const QString name = QStringLiteral("Camera name");
    const struct {
        CameraConnectionKind kind;
        QStringList headers;
    } cases[] = {
        {CameraConnectionKind::onvif, {kind, name, "Connect", "Streaming", "Pan, tilt and zoom"}},
        {CameraConnectionKind::rtsp, {kind, name, "Connection", "Streaming"}},
        {CameraConnectionKind::uniFiProtect, {kind, name, "Connection", "Streaming", "Pan, tilt and zoom"}},
        {CameraConnectionKind::rhombus, {kind, name, "Connection"}},
        {CameraConnectionKind::attached, {kind, name, "Attached camera"}},
        {CameraConnectionKind::onvif, {kind, name, "Connect", "Streaming", "Pan, tilt and zoom"}},
    };
    auto& page = makeView();
    for (const auto& item : cases) {
        page.kindPicker()->card(item.kind)->click();
        EXPECT_EQ(page.model().kind(), item.kind);
        EXPECT_EQ(page.sectionHeaders(), item.headers) << rawValue(item.kind).toStdString();
    }
    // The streaming section's control follows the kind: SRTP for Protect only.
    page.kindPicker()->card(CameraConnectionKind::uniFiProtect)->click();
    EXPECT_FALSE(page.streamingSection()->srtpSwitch()->isHidden());
    EXPECT_TRUE(page.streamingSection()->transportButton(0)->parentWidget()->parentWidget()->isHidden());

    // A saved camera has no kind picker.
    view.reset();
    auto& saved = makeView(savedCamera(CameraConnectionKind::rtsp));
    EXPECT_EQ(saved.sectionHeaders(), (QStringList{name, "Connection", "Streaming"}));
    EXPECT_EQ(saved.saveButton()->title(), QStringLiteral("Save"));
}

TEST_F(CameraEditorViewTest, SaveNeedsANameAndReadsPerPresentation)
{
    auto& page = makeView();
    auto* save = page.findChild<WorkspaceButton*>(QStringLiteral("camera.save"));
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->title(), QStringLiteral("Add Camera"));
    page.kindPicker()->card(CameraConnectionKind::rtsp)->click();
    QLineEdit* endpoint = page.connectionSection()->endpointField();
    EXPECT_FALSE(save->isEnabled());
    focusIn(endpoint);
    endpoint->selectAll();
    QTest::keyClicks(endpoint, QStringLiteral("rtsp://127.0.0.1:8554/h264"));
    focusOut(endpoint);
    EXPECT_TRUE(save->isEnabled());

    QLineEdit* nameField = page.nameSection()->nameField()->field();
    nameField->selectAll();
    QTest::keyClicks(nameField, QStringLiteral("   "));
    EXPECT_EQ(page.model().name(), QStringLiteral("   "));
    EXPECT_FALSE(save->isEnabled());
    QTest::keyClicks(nameField, QStringLiteral("Gate"));
    EXPECT_TRUE(save->isEnabled());

    // The dialog form says "Save" for a new camera too, and reports no unsaved changes.
    view.reset();
    auto& sheet = makeView(std::nullopt, false);
    EXPECT_EQ(sheet.saveButton()->title(), QStringLiteral("Save"));
    sheet.kindPicker()->card(CameraConnectionKind::rtsp)->click();
    QTest::keyClicks(sheet.connectionSection()->usernameField()->field(), QStringLiteral("viewer"));
    EXPECT_TRUE(sheet.model().hasUnsavedChanges());
    EXPECT_FALSE(sheet.hasUnsavedChanges());
}

TEST_F(CameraEditorViewTest, EndpointCommitsOnFocusOutAndSavesTheCamera)
{
    auto& page = makeView();
    QSignalSpy unsaved(&page, &CameraEditorView::unsavedChangesChanged);
    page.kindPicker()->card(CameraConnectionKind::rtsp)->click();
    EXPECT_FALSE(page.hasUnsavedChanges());

    QLineEdit* endpoint = page.connectionSection()->endpointField();
    focusIn(endpoint);
    endpoint->selectAll();
    QTest::keyClicks(endpoint, QStringLiteral("rtsp://127.0.0.1:8554/h264"));
    EXPECT_TRUE(page.hasUnsavedChanges());
    ASSERT_FALSE(unsaved.isEmpty());
    EXPECT_TRUE(unsaved.last().at(0).toBool());
    EXPECT_EQ(page.model().endpointDraft(), QStringLiteral("rtsp://127.0.0.1:8554/h264"));
    EXPECT_NE(page.model().endpoint(), page.model().endpointDraft());
    focusOut(endpoint);
    EXPECT_EQ(page.model().endpoint(), QStringLiteral("rtsp://127.0.0.1:8554/h264"));

    QTest::keyClicks(page.connectionSection()->usernameField()->field(), QStringLiteral("viewer"));
    QTest::keyClicks(page.connectionSection()->passwordField()->field(), QStringLiteral("s3cret"));
    EXPECT_EQ(page.model().username(), QStringLiteral("viewer"));
    EXPECT_EQ(page.model().password(), QStringLiteral("s3cret"));
    page.streamingSection()->transportButton(static_cast<int>(CameraTransportMode::udp))->click();
    EXPECT_EQ(page.model().transport(), CameraTransportMode::udp);

    page.saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !saved.isEmpty(); }));
    EXPECT_EQ(closes, QList<bool>{true});
    const auto cameras = catalog.cameras();
    ASSERT_EQ(cameras.size(), 1);
    EXPECT_EQ(cameras[0].kind, CameraConnectionKind::rtsp);
    EXPECT_EQ(cameras[0].transport, CameraTransportMode::udp);
    EXPECT_EQ(cameras[0].username, QStringLiteral("viewer"));
}

// The example addresses are greyed hints in empty fields. Connect and Save are off while the
// address or the user name cannot be used, and say why; both follow the address as it is typed.
TEST_F(CameraEditorViewTest, ExamplesAreHintsAndConnectAndSaveJudgeWhatIsTyped)
{
    const struct {
        CameraConnectionKind kind;
        QString example;
        QString enter;
        QString address;
        QString refused;
        QString refusal;
    } cases[] = {
        {CameraConnectionKind::onvif, CameraEditorModel::kONVIFPlaceholder, QStringLiteral("Enter the camera's address."),
         QStringLiteral("http://127.0.0.1:8080/onvif/device_service"), QStringLiteral("http://127.0.0.1:99999"),
         QStringLiteral("The port must be a number from 1 to 65535.")},
        {CameraConnectionKind::rtsp, CameraEditorModel::kRTSPPlaceholder, QStringLiteral("Enter the camera's RTSP address."),
         QStringLiteral("rtsp://127.0.0.1:8554/h264"), QStringLiteral("http://127.0.0.1:8554/h264"),
         QStringLiteral("An RTSP address starts with rtsp:// or rtsps://.")},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(rawValue(item.kind).toStdString());
        view.reset();
        auto& page = makeView();
        page.show();
        // Another kind first: the example follows the kind, and the form stays untouched.
        for (const auto kind : {CameraConnectionKind::attached, item.kind})
            page.kindPicker()->card(kind)->click();
        ConnectionSection* connection = page.connectionSection();
        QLineEdit* endpoint = connection->endpointField();
        WorkspaceButton* connect = connection->connectButton();
        const bool connects = item.kind == CameraConnectionKind::onvif;
        EXPECT_TRUE(endpoint->text().isEmpty());
        EXPECT_EQ(endpoint->placeholderText(), item.example);
        EXPECT_FALSE(page.hasUnsavedChanges());
        EXPECT_EQ(connection->footerText(), item.enter);
        EXPECT_FALSE(page.saveButton()->isEnabled());
        EXPECT_EQ(page.saveButton()->toolTip(), item.enter);
        if (connects) {
            EXPECT_FALSE(connect->isEnabled());
            EXPECT_EQ(connect->toolTip(), item.enter);
            EXPECT_EQ(connect->accessibleDescription(), item.enter);
        }

        // Typed, the address is judged before the field is left.
        endpoint->setFocus();
        focusIn(endpoint);
        QTest::keyClicks(endpoint, item.refused);
        EXPECT_EQ(connection->footerText(), item.refusal);
        EXPECT_FALSE(page.saveButton()->isEnabled());
        endpoint->selectAll();
        QTest::keyClicks(endpoint, item.address);
        EXPECT_NE(page.model().endpoint(), item.address) << "still in the field";
        EXPECT_NE(connection->footerText(), item.refusal);
        EXPECT_TRUE(page.saveButton()->isEnabled());
        EXPECT_TRUE(page.saveButton()->toolTip().isEmpty());
        if (connects) {
            EXPECT_TRUE(connect->isEnabled());
            EXPECT_TRUE(connect->toolTip().isEmpty());
        }

        // A user name the rule refuses turns both off; its field says why.
        // The override is no key of a Latin keyboard: it comes as its text, as an input method sends it.
        QLineEdit* username = connection->usernameField()->field();
        QTest::keyClicks(username, QStringLiteral("ad"));
        QTest::sendKeyEvent(QTest::Click, username, Qt::Key_unknown, QStringLiteral("\u202E"), Qt::NoModifier);
        QTest::keyClicks(username, QStringLiteral("min"));
        EXPECT_EQ(username->text(), QStringLiteral("ad\u202Emin"));
        EXPECT_FALSE(page.saveButton()->isEnabled());
        if (connects) {
            EXPECT_FALSE(connect->isEnabled());
            EXPECT_EQ(connect->toolTip(), QStringLiteral("Correct the user name to connect."));
            connect->click();
            EXPECT_TRUE(fakes.inspected.isEmpty());
        }
    }
    EXPECT_TRUE(fakes.inspected.isEmpty()) << "nothing was sent";
}

// Choosing a kind moves no card: the side panel comes and goes beside the sections, never
// shifting them, so the next click lands on the kind under the pointer.
TEST_F(CameraEditorViewTest, TheKindCardsStayWhereTheyWereClicked)
{
    auto& page = makeView();
    page.show();
    for (const int width : {1200, 820}) {
        SCOPED_TRACE(width);
        page.resize(width, 900);
        page.kindPicker()->card(CameraConnectionKind::onvif)->click();
        ASSERT_TRUE(waitUntil([&] { return page.pageWidth() == page.body()->width(); }));
        QApplication::processEvents();
        const auto places = [&] {
            QList<QRect> rects;
            for (const CameraConnectionKind kind : kAllCameraConnectionKinds) {
                QWidget* card = page.kindPicker()->card(kind);
                rects.append(QRect(card->mapTo(&page, QPoint()), card->size()));
            }
            return rects;
        };
        const QList<QRect> before = places();
        for (const auto kind : {CameraConnectionKind::attached, CameraConnectionKind::rtsp, CameraConnectionKind::attached,
                                CameraConnectionKind::uniFiProtect, CameraConnectionKind::rhombus,
                                CameraConnectionKind::onvif}) {
            page.kindPicker()->card(kind)->click();
            QApplication::processEvents();
            QApplication::processEvents();
            EXPECT_EQ(places(), before) << "after " << rawValue(kind).toStdString();
        }
    }
}

TEST_F(CameraEditorViewTest, CancelAsksTheHostAndKeepsTheEditorUsable)
{
    auto& page = makeView();
    page.kindPicker()->card(CameraConnectionKind::rtsp)->click();
    page.cancelButton()->click();
    EXPECT_EQ(closes, QList<bool>{false});
    // The host may keep the page for its unsaved-changes question: Save still works afterwards.
    QLineEdit* endpoint = page.connectionSection()->endpointField();
    focusIn(endpoint);
    endpoint->selectAll();
    QTest::keyClicks(endpoint, QStringLiteral("rtsp://127.0.0.1:8554/h264"));
    focusOut(endpoint);
    EXPECT_TRUE(page.saveButton()->isEnabled());
}

TEST_F(CameraEditorViewTest, ConnectionControlsFollowTheEditor)
{
    auto& page = makeView();
    ConnectionSection* connection = page.connectionSection();
    EXPECT_EQ(connection->connectButton()->title(), QStringLiteral("Connect"));
    EXPECT_FALSE(connection->connectButton()->parentWidget()->isHidden());
    // The workspace's side panel offers discovery for a new ONVIF camera: no button repeats it.
    EXPECT_EQ(page.sidePanel(), CameraEditorView::SidePanel::discovery);
    EXPECT_TRUE(connection->discoveryRow()->isHidden());

    auto gate = std::make_shared<Gate>();
    const QString url = QStringLiteral("http://127.0.0.1:8080/onvif/device_service");
    fakes.inspections[url].push_back({inspection(url, {profile(QStringLiteral("Profile_1"))}), gate});
    QLineEdit* endpoint = connection->endpointField();
    focusIn(endpoint);
    endpoint->selectAll();
    QTest::keyClicks(endpoint, url);
    QCoreApplication::processEvents();
    const auto connectAt = [&] { return connection->connectButton()->mapTo(&page, QPoint()); };
    const QPoint clickedAt = connectAt();
    // Connect commits the typed address first.
    connection->connectButton()->click();
    EXPECT_EQ(page.model().endpoint(), url);
    EXPECT_EQ(connection->connectButton()->title(), QStringLiteral("Connecting"));
    EXPECT_FALSE(connection->connectButton()->isEnabled());
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return !page.model().isConnectingONVIF(); }));
    EXPECT_EQ(connection->connectButton()->title(), QStringLiteral("Reload Streams"));
    EXPECT_TRUE(connection->connectButton()->isEnabled());
    EXPECT_EQ(page.sidePanel(), CameraEditorView::SidePanel::onvifDetails);
    EXPECT_FALSE(connection->discoveryRow()->isHidden());
    // The discovery button came back below Connect: the button stays under the pointer, and
    // stays put when an edit sends the side panel back to discovery.
    QCoreApplication::processEvents();
    EXPECT_EQ(connectAt(), clickedAt);
    focusIn(endpoint);
    QTest::keyClick(endpoint, Qt::Key_Backspace);
    focusOut(endpoint);
    QCoreApplication::processEvents();
    EXPECT_EQ(connectAt(), clickedAt);

    // RTSP, saved: no discovery button, an editable "RTSP URL"; Rhombus keeps its button.
    view.reset();
    auto& rtsp = makeView(savedCamera(CameraConnectionKind::rtsp));
    EXPECT_TRUE(rtsp.connectionSection()->discoveryRow()->isHidden());
    EXPECT_EQ(rtsp.connectionSection()->endpointLabel(), QStringLiteral("RTSP URL"));
    EXPECT_TRUE(rtsp.connectionSection()->connectButton()->parentWidget()->isHidden());
}

TEST_F(CameraEditorViewTest, SRTPAndSpeedsEditTheEditor)
{
    auto& page = makeView();
    page.kindPicker()->card(CameraConnectionKind::uniFiProtect)->click();
    auto* srtp = page.findChild<ToggleSwitch*>(QStringLiteral("camera.srtp"));
    ASSERT_NE(srtp, nullptr);
    srtp->click();
    EXPECT_TRUE(page.model().useSRTP());
    auto* pan = page.findChild<QSlider*>(QStringLiteral("ptz.pan"));
    ASSERT_NE(pan, nullptr);
    pan->setValue(pan->minimum() - 5);
    EXPECT_DOUBLE_EQ(page.model().ptzSpeeds().pan, 0.1);
    pan->setValue(pan->minimum() + 3);
    EXPECT_DOUBLE_EQ(page.model().ptzSpeeds().pan, 0.25);
}

TEST_F(CameraEditorViewTest, ColumnsSplitAtNineHundred)
{
    auto& page = makeView();
    ASSERT_NE(page.sidePanel(), CameraEditorView::SidePanel::none);
    EXPECT_TRUE(page.showsSidePanelBeside()); // before any measurement: the regular layout
    page.show();
    for (const int width : {899, 900, 899}) {
        // The body is the page's column: the window is sized until the column is `width` wide.
        for (int attempt = 0; attempt < 4 && page.body()->width() != width; ++attempt) {
            page.resize(page.width() + width - page.body()->width(), 900);
            QApplication::processEvents();
        }
        ASSERT_EQ(page.body()->width(), width);
        ASSERT_TRUE(waitUntil([&] { return page.pageWidth() == width; }));
        QApplication::processEvents();
        const bool two = width >= CameraEditorView::kTwoColumnWidth;
        EXPECT_EQ(page.showsSidePanelBeside(), two) << width;
        const QRect sections = page.sectionsColumn()->geometry();
        const QRect side = page.sidePanelSlot()->geometry();
        if (two) {
            EXPECT_EQ(sections.top(), side.top());
            EXPECT_GT(side.left(), sections.right());
            EXPECT_EQ(sections.width(), side.width());
        } else {
            EXPECT_EQ(sections.width(), CameraEditorView::kSingleColumnMaximumWidth);
            EXPECT_GT(side.top(), sections.bottom());
            EXPECT_EQ(sections.left(), (width - CameraEditorView::kSingleColumnMaximumWidth) / 2);
        }
    }
    // Without a side panel (a saved RTSP camera) the page is one column at any width.
    view.reset();
    auto& rtsp = makeView(savedCamera(CameraConnectionKind::rtsp));
    rtsp.show();
    ASSERT_TRUE(waitUntil([&] { return rtsp.pageWidth() > CameraEditorView::kTwoColumnWidth; }));
    EXPECT_FALSE(rtsp.showsSidePanelBeside());
    EXPECT_TRUE(rtsp.sidePanelSlot()->isHidden());
}

TEST_F(CameraEditorViewTest, SyntheticAttachedCameraFillsNameAndEndpoint)
{
    AttachedCameraDiscovery::setBackend(std::make_shared<SyntheticCaptureBackend>());
    CameraEditorModel::Inputs inputs;
    inputs.catalog = &catalog;
    inputs.onClose = [this](bool afterSave) { closes.append(afterSave); };
    inputs.connections = CameraSetupConnections::standard(); // the real listing, off the main thread
    inputs.connections.hostDevice = []() -> std::expected<DeviceDescription, QString> {
        return DeviceDescription{QStringLiteral("host-1"), {}, {}, {}, QStringLiteral("This Computer")};
    };
    inputs.prober = probes.prober();
    view = std::make_unique<CameraEditorView>(std::move(inputs));
    view->resize(1200, 900);
    view->show();
    view->kindPicker()->card(CameraConnectionKind::attached)->click();
    ASSERT_TRUE(waitUntil([&] { return !view->model().attachedDevices().empty(); }));
    EXPECT_FALSE(view->model().isFindingAttachedCameras());
    EXPECT_EQ(view->sidePanel(), CameraEditorView::SidePanel::attachedCameras);

    const QString id = QString::fromLatin1(SyntheticCaptureDevice::kDefaultID);
    auto* row = view->findChild<QAbstractButton*>(QStringLiteral("stream.") + id);
    ASSERT_NE(row, nullptr);
    row->click();
    const auto& reference = view->model().attachedReference();
    ASSERT_TRUE(reference);
    EXPECT_EQ(reference->captureDeviceID, id);
    EXPECT_EQ(reference->hostDeviceID, QStringLiteral("host-1"));
    EXPECT_EQ(view->model().name(), QStringLiteral("Orlentis Test Pattern"));
    EXPECT_EQ(view->model().endpoint(), reference->endpointString());
    EXPECT_TRUE(view->model().endpoint().startsWith(QStringLiteral("orlentis-attached://camera/v1?")));

    // The chosen camera's rows: its formats with "Automatic" first, and the microphone switch.
    AttachedCameraSettingsView* section = view->attachedSection();
    ASSERT_NE(section, nullptr);
    EXPECT_FALSE(section->formatPicker()->parentWidget()->isHidden());
    EXPECT_EQ(section->formatPicker()->itemText(0), QStringLiteral("Automatic"));
    EXPECT_GT(section->formatPicker()->count(), 1);
    section->formatPicker()->setCurrentIndex(0);
    Q_EMIT section->formatPicker()->activated(0);
    EXPECT_FALSE(view->model().attachedReference()->format);
    section->microphoneSwitch()->click();
    EXPECT_TRUE(view->model().attachedReference()->audioEnabled);
    auto* saveButton = view->saveButton();
    EXPECT_TRUE(saveButton->isEnabled());
}

TEST_F(CameraEditorViewTest, AttachedSectionShowsPeerTextAndUnavailableFormats)
{
    AttachedCameraFormat gone{3840, 2160, 60};
    AttachedCameraDevice device{QStringLiteral("usb-1"), QStringLiteral("<b>x</b>"), {AttachedCameraFormat{1280, 720, 30}}};
    fakes.devices = {device};
    CameraRecord record;
    record.id = QUuid::createUuid();
    record.name = QStringLiteral("<b>x</b>");
    record.kind = CameraConnectionKind::attached;
    AttachedCameraReference reference;
    reference.hostDeviceID = QStringLiteral("host-1");
    reference.hostDeviceName = QStringLiteral("<i>Desk</i>");
    reference.captureDeviceID = QStringLiteral("usb-1");
    reference.cameraName = QStringLiteral("<b>x</b>");
    reference.format = gone;
    record.attachedCamera = reference;
    record.endpoint = reference.endpointString();
    auto& page = makeView(record);
    page.show();
    ASSERT_TRUE(waitUntil([&] { return !page.model().attachedDevices().empty(); }));
    AttachedCameraSettingsView* section = page.attachedSection();
    ASSERT_NE(section, nullptr);
    QStringList texts;
    for (auto* label : section->findChildren<DesignLabel*>())
        if (!label->isHidden())
            texts.append(label->text());
    EXPECT_TRUE(texts.contains(QStringLiteral("<b>x</b>")));
    EXPECT_TRUE(texts.contains(QStringLiteral("<i>Desk</i>")));
    for (auto* label : section->findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    QComboBox* formats = section->formatPicker();
    ASSERT_EQ(formats->count(), 3);
    EXPECT_EQ(formats->currentIndex(), 1);
    EXPECT_TRUE(formats->itemText(1).endsWith(QStringLiteral(" (unavailable)")));
}

TEST_F(CameraEditorViewTest, DeviceChangesDuringAFindGiveOneMoreFind)
{
    fakes.listingGate = std::make_shared<Gate>();
    fakes.devices = {AttachedCameraDevice{QStringLiteral("usb-1"), QStringLiteral("Desk"), {}}};
    auto& page = makeView();
    page.show();
    page.kindPicker()->card(CameraConnectionKind::attached)->click();
    ASSERT_TRUE(waitUntil([&] { return fakes.listings == 1; }));
    EXPECT_EQ(page.attachedSection()->findButton()->title(), QStringLiteral("Finding cameras\u2026"));
    EXPECT_FALSE(page.attachedSection()->findButton()->isEnabled());
    AttachedCameraMonitor::shared().notifyChanged();
    AttachedCameraMonitor::shared().notifyChanged();
    EXPECT_EQ(fakes.listings, 1);
    fakes.listingGate->open();
    ASSERT_TRUE(waitUntil([&] { return !page.model().isFindingAttachedCameras() && fakes.listings == 2; }));
    QTest::qWait(50);
    QApplication::processEvents();
    EXPECT_EQ(fakes.listings, 2);
    EXPECT_EQ(page.attachedSection()->findButton()->title(), QStringLiteral("Find cameras on this device"));
}

// Why Add Camera is off is said once, by the field a person typed into: under the name, under the
// user name, or as the RTSP address's footer; the button's description points there.
TEST_F(CameraEditorViewTest, ADisabledAddCameraSaysWhyByTheField)
{
    const QString controls = QStringLiteral("Remove tabs, line breaks, and other control characters.");
    auto& page = makeView();
    page.show();
    WorkspaceButton* save = page.saveButton();
    QLineEdit* nameField = page.nameSection()->nameField()->field();
    DesignLabel* nameProblem = page.nameSection()->nameProblemNote();
    EXPECT_TRUE(nameProblem->isHidden());

    nameField->selectAll();
    QTest::keyClick(nameField, Qt::Key_Delete);
    EXPECT_FALSE(nameProblem->isHidden());
    EXPECT_EQ(nameProblem->text(), QStringLiteral("Enter a name for the camera."));
    EXPECT_EQ(nameField->accessibleDescription(), nameProblem->text());
    EXPECT_FALSE(save->isEnabled());
    EXPECT_EQ(save->toolTip(), QStringLiteral("Enter a name for the camera."));

    // A name pasted with a right-to-left override.
    QGuiApplication::clipboard()->setText(QStringLiteral("Gar\u202Eage"));
    nameField->paste();
    EXPECT_EQ(page.model().name(), QStringLiteral("Gar\u202Eage"));
    EXPECT_EQ(nameProblem->text(), controls);
    EXPECT_EQ(save->toolTip(), QStringLiteral("Correct the camera name."));
    nameField->selectAll();
    QTest::keyClicks(nameField, QStringLiteral("Garage"));
    EXPECT_TRUE(nameProblem->isHidden());

    // RTSP: the address's footer says why it cannot be saved, and nothing else does.
    page.kindPicker()->card(CameraConnectionKind::rtsp)->click();
    ConnectionSection* connection = page.connectionSection();
    EXPECT_EQ(connection->footerText(), QStringLiteral("Enter the camera's RTSP address."));
    EXPECT_EQ(save->toolTip(), connection->footerText());
    QLineEdit* endpoint = connection->endpointField();
    const auto type = [&](const QString& text) {
        focusIn(endpoint);
        endpoint->selectAll();
        QTest::keyClicks(endpoint, text);
        focusOut(endpoint);
    };
    type(QStringLiteral("rtsp://10.0.0.5:99999/live"));
    EXPECT_EQ(connection->footerText(), QStringLiteral("The port must be a number from 1 to 65535."));
    EXPECT_FALSE(save->isEnabled());
    type(QStringLiteral("rtsp://10.0.0.5/live"));
    EXPECT_EQ(connection->footerText(), QString());
    EXPECT_TRUE(save->isEnabled());
    EXPECT_EQ(save->toolTip(), QString());

    QLineEdit* username = connection->usernameField()->field();
    QTest::keyClicks(username, QStringLiteral("ad"));
    QGuiApplication::clipboard()->setText(QStringLiteral("\u202Emin"));
    username->paste();
    EXPECT_FALSE(connection->usernameProblemNote()->isHidden());
    EXPECT_EQ(connection->usernameProblemNote()->text(), controls);
    EXPECT_FALSE(save->isEnabled());
    EXPECT_EQ(save->toolTip(), QStringLiteral("Correct the user name."));
}

// A refused login is said under Connect in a person's words; Add Camera stays enabled, and the
// same sentence says that such a camera will not play.
TEST_F(CameraEditorViewTest, ARefusedLoginIsSaidUnderConnect)
{
    auto& page = makeView();
    page.show();
    const QString url = QStringLiteral("http://127.0.0.1:8080/onvif/device_service");
    fakes.inspections[url].push_back(
        {std::unexpected(OrlentisError::authenticationFailed(QStringLiteral("The camera at 127.0.0.1:8080 refused the user name or password."))),
         nullptr});
    ConnectionSection* connection = page.connectionSection();
    focusIn(connection->endpointField());
    connection->endpointField()->selectAll();
    QTest::keyClicks(connection->endpointField(), url);
    focusOut(connection->endpointField());
    QTest::keyClicks(connection->usernameField()->field(), QStringLiteral("admin"));
    QTest::keyClicks(connection->passwordField()->field(), QStringLiteral("wrong"));
    EXPECT_EQ(connection->footerText(), QStringLiteral("Looks good. Connect to load the camera's streams, then select one."));
    connection->connectButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !page.model().isConnectingONVIF(); }));
    EXPECT_EQ(connection->footerText(), QStringLiteral("The camera refused this user name or password. Correct them and "
                                                       "connect again; added as it is, the camera will not play."));
    EXPECT_TRUE(page.saveButton()->isEnabled());
    EXPECT_EQ(page.sidePanel(), CameraEditorView::SidePanel::onvifDetails);
}

// Counts what the widgets of a view are told to do while it is destroyed: children added and
// layouts asked for.
class RebuildWatch : public QObject {
public:
    explicit RebuildWatch(QWidget& root)
    {
        for (QWidget* widget : root.findChildren<QWidget*>())
            widget->installEventFilter(this);
        root.installEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == QEvent::ChildAdded || event->type() == QEvent::LayoutRequest ? 1 : 0;
        return false;
    }
};

// A page or sheet being destroyed ends its model's work, and neither the model nor any widget of
// the page answers that: the widgets are being torn down.
TEST_F(CameraEditorViewTest, ADestroyedEditorLaysNothingOutAgain)
{
    for (const bool embedded : {true, false}) {
        SCOPED_TRACE(embedded ? "page" : "sheet");
        std::unique_ptr<QWidget> shown;
        CameraEditorView* page = nullptr;
        if (embedded) {
            page = &makeView(savedCamera(CameraConnectionKind::onvif));
        } else {
            CameraEditorModel::Inputs inputs;
            inputs.catalog = &catalog;
            inputs.uniFiSystemCatalog = &uniFiCatalog;
            inputs.rhombusCatalog = &rhombusCatalog;
            inputs.camera = savedCamera(CameraConnectionKind::onvif);
            inputs.connections = fakes.connections();
            inputs.prober = probes.prober();
            shown.reset(CameraEditorView::makeDialog(std::move(inputs), nullptr));
            shown->setAttribute(Qt::WA_DeleteOnClose, false);
            page = shown->findChild<CameraEditorView*>();
            ASSERT_TRUE(page);
        }
        QWidget* window = embedded ? static_cast<QWidget*>(view.get()) : shown.get();
        window->show();
        QApplication::processEvents();
        QSignalSpy changed(&page->model(), &CameraEditorModel::changed);
        QSignalSpy unsaved(page, &CameraEditorView::unsavedChangesChanged);
        RebuildWatch watch(*window);
        if (embedded)
            view.reset();
        else
            shown.reset();
        EXPECT_EQ(changed.count(), 0) << "the model published while its page was destroyed";
        EXPECT_EQ(unsaved.count(), 0);
        EXPECT_EQ(watch.count, 0) << "the page laid itself out while destroyed";
    }
}

} // namespace
} // namespace orlentis::test
