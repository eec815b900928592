#include "CameraEditorTestSupport.h"

using namespace orlentis;
using namespace orlentis::test;
using Kind = CameraConnectionKind;

namespace {

const QString kDeviceA = QStringLiteral("http://192.168.1.20/onvif/device_service");
const QString kDeviceB = QStringLiteral("http://192.168.1.30/onvif/device_service");

void typeEndpoint(CameraEditorModel& model, const QString& text)
{
    model.setFocusedField(CameraEditorModel::EditingField::endpoint);
    model.setEndpointDraft(text);
    model.setFocusedField(std::nullopt);
}

CameraRecord onvifCamera(const QString& name, const QString& endpoint, const QString& reference)
{
    CameraRecord record;
    record.id = QUuid::createUuid();
    record.name = name;
    record.kind = Kind::onvif;
    record.endpoint = endpoint;
    record.username = QStringLiteral("admin");
    record.password = QStringLiteral("stored-secret");
    record.deviceIdentity =
        CameraDeviceIdentity::make(reference, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, {});
    return record;
}

} // namespace

TEST_F(CameraEditorTest, ASlowConnectToTheLastDeviceChangesNothingAfterAnotherDeviceIsPicked)
{
    auto slow = std::make_shared<Gate>();
    fakes.inspections[kDeviceA].push_back({inspection(kDeviceA, {profile("Profile_1")}, QStringLiteral("A-SERIAL")), slow});
    auto& model = makeModel();
    model.applyDiscoveredONVIFCamera(discovered(QStringLiteral("A"), kDeviceA, QStringLiteral("urn:a")));
    model.connectONVIF();
    ASSERT_TRUE(model.isConnectingONVIF());

    model.applyDiscoveredONVIFCamera(discovered(QStringLiteral("B"), kDeviceB, QStringLiteral("urn:b")));
    EXPECT_FALSE(model.isConnectingONVIF());
    slow->open();
    EXPECT_EQ(model.endpoint(), kDeviceB);
    EXPECT_TRUE(model.onvifProfiles().isEmpty());
    ASSERT_TRUE(model.deviceIdentity());
    EXPECT_EQ(model.deviceIdentity()->onvifEndpointReference, QStringLiteral("urn:b"));
    EXPECT_EQ(model.deviceIdentity()->serialNumber, std::nullopt);
    EXPECT_FALSE(model.onvifClient());
}

TEST_F(CameraEditorTest, ASecondDeviceWithTheSameProfileTokensShowsNoPreviewOfTheFirst)
{
    fakes.inspections[kDeviceA].push_back({inspection(kDeviceA, {profile("Profile_1")}, QStringLiteral("A-SERIAL")), {}});
    fakes.inspections[kDeviceB].push_back({inspection(kDeviceB, {profile("Profile_1")}), {}});
    auto& model = makeModel();
    model.applyDiscoveredONVIFCamera(discovered(QStringLiteral("A"), kDeviceA, QStringLiteral("urn:a")));
    model.connectONVIF();
    ASSERT_TRUE(waitUntil([&] {
        const auto state = model.streamProbes().state(QStringLiteral("Profile_1"));
        return state && state->kind == CameraStreamProbeQueue::StateKind::finished;
    }));
    EXPECT_EQ(model.deviceIdentity()->serialNumber, QStringLiteral("A-SERIAL"));

    model.applyDiscoveredONVIFCamera(discovered(QStringLiteral("B"), kDeviceB, QStringLiteral("urn:b")));
    EXPECT_FALSE(model.streamProbes().state(QStringLiteral("Profile_1")));
    EXPECT_EQ(model.deviceIdentity()->serialNumber, std::nullopt);
    model.connectONVIF();
    ASSERT_TRUE(waitUntil([&] { return probes.keys.size() == 2; }));
    EXPECT_EQ(probes.keys, (QStringList{"Profile_1", "Profile_1"}));
}

TEST_F(CameraEditorTest, ConnectRefusesTheExampleAndOnlyTheNewestConnectWrites)
{
    LogCapture log(QStringLiteral("CameraEditor"));
    // Untouched, or given an example, Connect says to enter the address and asks no device.
    const QString enter = QStringLiteral("Enter the camera's address.");
    for (const QString& example : {QString(), CameraEditorModel::kONVIFPlaceholder, QStringLiteral(" 10.11.12.13:80 "),
                                   CameraEditorModel::kRTSPPlaceholder}) {
        SCOPED_TRACE(example.toStdString());
        auto& model = makeModel();
        typeEndpoint(model, example);
        EXPECT_EQ(model.connectBlocker(), enter);
        model.connectONVIF();
        EXPECT_EQ(model.onvifConnectionError(), enter);
        EXPECT_FALSE(model.isConnectingONVIF());
        EXPECT_EQ(model.saveBlocker(), enter);
    }
    EXPECT_EQ(log.containing(QStringLiteral("ONVIF connect refused: ")).size(), 4);
    EXPECT_TRUE(fakes.inspected.isEmpty());

    auto& model = makeModel();

    auto first = std::make_shared<Gate>();
    auto second = std::make_shared<Gate>();
    fakes.inspections[kDeviceA].push_back({inspection(kDeviceA, {profile("Old")}), first});
    fakes.inspections[kDeviceA].push_back({inspection(kDeviceA, {profile("Profile_1"), profile("Profile_2")}), second});
    typeEndpoint(model, QStringLiteral("192.168.1.20"));
    model.selectONVIFStream(QStringLiteral("Gone"));
    model.connectONVIF();
    model.connectONVIF();
    first->open();
    EXPECT_TRUE(model.isConnectingONVIF());
    EXPECT_TRUE(model.onvifProfiles().isEmpty());
    second->open();
    EXPECT_FALSE(model.isConnectingONVIF());
    EXPECT_EQ(model.onvifProfiles().size(), 2);
    EXPECT_EQ(model.endpoint(), kDeviceA);
    EXPECT_EQ(model.endpointDraft(), kDeviceA);
    EXPECT_EQ(model.selectedProfileToken(), std::nullopt);
    EXPECT_EQ(log.containing(QStringLiteral("Clearing stale ONVIF profile token after reconnect")).size(), 1);
    EXPECT_EQ(log.containing(QStringLiteral("usernamePresent=false passwordPresent=false")).size(), 2);

    // A failed reconnect drops the profiles and keeps the identity.
    model.connectONVIF();
    EXPECT_EQ(model.onvifConnectionError(), QStringLiteral("No device at ") + kDeviceA);
    EXPECT_TRUE(model.onvifProfiles().isEmpty());
    EXPECT_TRUE(model.deviceIdentity());
}

TEST_F(CameraEditorTest, HostileProfileListsAreBounded)
{
    QList<OnvifProfile> profiles{profile(QString()), profile("dup"), profile("dup"), profile(QString(65, u'x'))};
    for (int i = 0; i < 40; ++i)
        profiles.append(profile(QStringLiteral("P%1").arg(i), QStringLiteral("<b>x</b>")));
    fakes.inspections[kDeviceA].push_back({inspection(kDeviceA, profiles), {}});
    auto& model = makeModel();
    typeEndpoint(model, kDeviceA);
    model.connectONVIF();
    ASSERT_EQ(model.onvifProfiles().size(), CameraEditorModel::kMaximumStreams);
    EXPECT_EQ(model.onvifProfiles().first().token, QStringLiteral("dup"));
    EXPECT_EQ(model.onvifStreamOptions().size(), CameraEditorModel::kMaximumStreams);

    auto candidate = uniFiCandidate(QStringLiteral("c"), {channel(1, true), channel(1, true), channel(2, false)});
    model.applyUniFiProtectCamera(candidate);
    EXPECT_EQ(model.uniFiProtectStreams().size(), 2);
}

TEST_F(CameraEditorTest, CredentialsStayOutOfTheRTSPAddressUntilSave)
{
    auto& model = makeModel();
    model.setUsername(QStringLiteral("admin"));
    model.setPassword(QStringLiteral("old"));
    typeEndpoint(model, QStringLiteral("192.168.1.5/live"));
    model.setKind(Kind::rtsp);
    EXPECT_EQ(model.endpoint(), QStringLiteral("rtsp://192.168.1.5/live"));
    // A later password edit is what gets stored.
    model.setPassword(QStringLiteral("new"));
    model.save();
    ASSERT_TRUE(waitUntil([&] { return !saved.isEmpty(); }));
    EXPECT_EQ(catalog.cameras().first().endpoint, QStringLiteral("rtsp://admin:new@192.168.1.5/live"));

    // Opening it again shows the address without its own credentials and no unsaved change.
    auto& reopened = makeModel(catalog.cameras().first());
    EXPECT_EQ(reopened.endpoint(), QStringLiteral("rtsp://192.168.1.5/live"));
    EXPECT_EQ(reopened.endpointDraft(), QStringLiteral("rtsp://192.168.1.5/live"));
    EXPECT_FALSE(reopened.hasUnsavedChanges());

    // Someone else's credentials in the address stay where the user put them.
    CameraRecord foreign = catalog.cameras().first();
    foreign.username = QStringLiteral("other");
    EXPECT_EQ(makeModel(foreign).endpoint(), QStringLiteral("rtsp://admin:new@192.168.1.5/live"));
}

TEST_F(CameraEditorTest, CredentialsAreReusedOnlyForTheSameAddressOnTheLocalNetwork)
{
    const CameraRecord lobby = stored(onvifCamera(QStringLiteral("Lobby"), kDeviceA, QStringLiteral("urn:uuid:lobby")));
    struct Case {
        const char* name;
        QString url;
        bool reused;
    };
    const std::vector<Case> cases = {
        {"same device", QStringLiteral("http://192.168.1.20/onvif/device_service"), true},
        {"same device, default port written", QStringLiteral("http://192.168.1.20:80/onvif/device_service"), true},
        // A spoofer repeats the endpoint reference from another host.
        {"same reference, other local host", QStringLiteral("http://192.168.1.21/onvif/device_service"), false},
        {"same reference, public host", QStringLiteral("http://203.0.113.5/onvif/device_service"), false},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        LogCapture log(QStringLiteral("CameraEditor"));
        auto& model = makeModel();
        model.applyDiscoveredONVIFCamera(discovered(QString(), item.url, QStringLiteral("urn:uuid:lobby")));
        EXPECT_EQ(model.username(), item.reused ? lobby.username : QString());
        EXPECT_EQ(model.password(), item.reused ? lobby.password : QString());
        EXPECT_EQ(model.credentialsNote(),
                  item.reused ? std::optional(QStringLiteral("Using the credentials of Lobby")) : std::nullopt);
        EXPECT_EQ(log.containing(QStringLiteral("credentialsReused=") + (item.reused ? "true" : "false")).size(), 1);
        EXPECT_TRUE(log.containing(QStringLiteral("stored-secret")).isEmpty());
        EXPECT_TRUE(model.name().startsWith(QStringLiteral("Camera ")));
    }

    // A filled username keeps the fields as they are; the camera being edited is never its own source.
    auto& typed = makeModel();
    typed.setUsername(QStringLiteral("me"));
    typed.applyDiscoveredONVIFCamera(discovered(QString(), kDeviceA, QStringLiteral("urn:uuid:lobby")));
    EXPECT_EQ(typed.password(), QString());
    CameraRecord own = lobby;
    own.username.clear();
    own.password.clear();
    EXPECT_TRUE(finished(catalog.upsert(own)));
    CameraRecord editing = own;
    auto& self = makeModel(editing);
    EXPECT_TRUE(self.otherCamerasOnDevice().isEmpty());
}

TEST_F(CameraEditorTest, ALateRhombusAnswerAfterANewPickOrKindSwitchChangesNothing)
{
    CameraRecord record;
    record.id = QUuid::createUuid();
    record.name = QStringLiteral("Yard");
    record.kind = Kind::rhombus;
    record.rhombus = rhombusCandidate(QStringLiteral("a"), {RhombusStreamQuality::high}).reference(RhombusStreamQuality::high);
    record.endpoint = record.rhombus->endpointString();
    const auto snapshot = RhombusOrganizationCameraSnapshot{
        rhombusOrganization(), {rhombusCandidate(QStringLiteral("a"), {RhombusStreamQuality::high, RhombusStreamQuality::low})}};

    for (const bool switchKind : {false, true}) {
        SCOPED_TRACE(switchKind ? "kind switch" : "new pick");
        auto gate = std::make_shared<Gate>();
        fakes.rhombusAnswers.push_back({{snapshot}, gate});
        auto& model = makeModel(record);
        auto appearing = model.appear();
        if (switchKind)
            model.setKind(Kind::rtsp);
        else
            model.applyRhombusCamera(rhombusCandidate(QStringLiteral("b"), {RhombusStreamQuality::low}));
        const QString endpoint = model.endpoint();
        const auto reference = model.rhombusReference();
        gate->open();
        QCoro::waitFor(std::move(appearing));
        EXPECT_EQ(model.endpoint(), endpoint);
        EXPECT_EQ(model.rhombusReference(), reference);
    }

    // Answered in time, the lookup fills the streams; a failed organization says why.
    fakes.rhombusAnswers.push_back({{snapshot}, {}});
    auto& model = makeModel(record);
    QCoro::waitFor(model.appear());
    EXPECT_EQ(model.rhombusStreams().size(), 2);
    EXPECT_EQ(model.rhombusSelection(), QStringLiteral("high"));

    fakes.rhombusAnswers.push_back(
        {{RhombusOrganizationCameraError{rhombusOrganization(), QStringLiteral("The API key was refused.")}}, {}});
    auto& failing = makeModel(record);
    QCoro::waitFor(failing.appear());
    EXPECT_EQ(failing.rhombusConnectionError(), QStringLiteral("The API key was refused."));
}

TEST_F(CameraEditorTest, ASupersededProtectLookupWritesNothing)
{
    ASSERT_TRUE(finished(uniFiCatalog.upsert(uniFiSystem())));
    CameraRecord record;
    record.id = QUuid::createUuid();
    record.name = QStringLiteral("Gate");
    record.kind = Kind::uniFiProtect;
    record.uniFiProtect = uniFiCandidate(QStringLiteral("p"), {channel(2, true)}).reference(2);
    record.endpoint = record.uniFiProtect->endpointString();

    auto late = std::make_shared<Gate>();
    fakes.uniFiAnswers[UniFiProtectCameraLookupKind::reload].push_back(
        {std::optional(uniFiCandidate(QStringLiteral("p"), {channel(0, true)})), late});
    fakes.uniFiAnswers[UniFiProtectCameraLookupKind::reload].push_back(
        {std::optional(uniFiCandidate(QStringLiteral("p"), {channel(0, true), channel(1, true)})), {}});
    auto& model = makeModel(record);
    model.loadUniFiProtectStreamsForCurrentCamera(true);
    EXPECT_TRUE(model.isLoadingUniFiProtectStreams());
    model.loadUniFiProtectStreamsForCurrentCamera(true);
    EXPECT_FALSE(model.isLoadingUniFiProtectStreams());
    // The saved channel 2 is gone: the reference stays and the user is told.
    EXPECT_EQ(model.uniFiProtectStreams().size(), 2);
    EXPECT_EQ(model.uniFiProtectConnectionError(),
              QStringLiteral("The saved stream is no longer available. Select another stream."));
    EXPECT_EQ(model.uniFiProtectReference(), record.uniFiProtect);
    late->open();
    EXPECT_EQ(model.uniFiProtectStreams().size(), 2);

    // Choosing a channel copies it into the reference and the endpoint.
    model.selectUniFiProtectStream(QStringLiteral("+1"));
    EXPECT_EQ(model.uniFiProtectReference()->channelID, 1);
    EXPECT_EQ(model.endpoint(), model.uniFiProtectReference()->endpointString());
    EXPECT_EQ(model.uniFiProtectConnectionError(), std::nullopt);
    model.selectUniFiProtectStream(QStringLiteral("+99999999999999999999"));
    EXPECT_EQ(model.selectedUniFiProtectChannelID(), std::nullopt);
}

TEST_F(CameraEditorTest, SaveRunsOnceAndAFailedWriteKeepsTheEditorOpen)
{
    auto& model = makeModel();
    typeEndpoint(model, QStringLiteral("192.168.1.5"));
    model.save();
    EXPECT_TRUE(model.isSaving());
    EXPECT_FALSE(model.isSaveEnabled());
    model.save();
    ASSERT_TRUE(waitUntil([&] { return !saved.isEmpty(); }));
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(catalog.cameras().size(), 1);
    EXPECT_EQ(saved.size(), 1);
    model.save();
    EXPECT_EQ(catalog.cameras().size(), 1);

    saved.clear();
    closes.clear();
    ManagedSpaceWriteLock::engage(kEditorSpace);
    auto& locked = makeModel();
    typeEndpoint(locked, QStringLiteral("192.168.1.6"));
    bool finishedSave = false;
    QObject::connect(&locked, &CameraEditorModel::saveFinished, [&](bool stored) { finishedSave = !stored; });
    locked.save();
    ASSERT_TRUE(waitUntil([&] { return finishedSave; }));
    EXPECT_EQ(locked.saveError(), StoreError::managedSpaceReadOnly().message());
    EXPECT_TRUE(saved.isEmpty());
    EXPECT_TRUE(closes.isEmpty());
    EXPECT_FALSE(locked.isSaving());
    EXPECT_TRUE(locked.isSaveEnabled());
    ManagedSpaceWriteLock::engage(std::nullopt);
    locked.save();
    ASSERT_TRUE(waitUntil([&] { return !saved.isEmpty(); }));
    EXPECT_EQ(closes, QList<bool>{true});
}

TEST_F(CameraEditorTest, ACameraDeletedMeanwhileIsNotAddedAgain)
{
    CameraRecord record;
    record.id = QUuid::createUuid();
    record.name = QStringLiteral("Gone");
    record.kind = Kind::rtsp;
    record.endpoint = QStringLiteral("rtsp://192.168.1.5/live");
    record = stored(record);
    auto& model = makeModel(record);
    ASSERT_TRUE(finished(catalog.remove(record)));
    model.save();
    EXPECT_EQ(model.saveError(), QStringLiteral("This camera no longer exists."));
    waitUntil([] { return false; }, 100);
    EXPECT_TRUE(catalog.cameras().isEmpty());
    EXPECT_TRUE(saved.isEmpty());
    EXPECT_TRUE(closes.isEmpty());
}

TEST_F(CameraEditorTest, NoSaveStartsAfterACancel)
{
    auto& model = makeModel(std::nullopt, false);
    bool dismissed = false;
    QObject::connect(&model, &CameraEditorModel::dismissRequested, [&](bool afterSave) { dismissed = !afterSave; });
    typeEndpoint(model, QStringLiteral("192.168.1.5"));
    model.close();
    EXPECT_TRUE(dismissed);
    model.save();
    waitUntil([] { return false; }, 100);
    EXPECT_TRUE(catalog.cameras().isEmpty());
}

TEST_F(CameraEditorTest, DeviceChangesDuringAFindLeadToOneMoreFind)
{
    fakes.devices = {AttachedCameraDevice{QStringLiteral("cam-1"), QStringLiteral("Desk"), {}}};
    fakes.listingGate = std::make_shared<Gate>();
    auto& model = makeModel();
    model.setKind(Kind::attached);
    model.attachedCamerasDidChange();
    EXPECT_TRUE(model.isFindingAttachedCameras());
    model.attachedCamerasDidChange();
    model.attachedCamerasDidChange();
    EXPECT_EQ(fakes.listings, 1);
    // A second camera is plugged in while the first listing is on its way.
    fakes.devices.push_back(AttachedCameraDevice{QStringLiteral("cam-2"), QStringLiteral("USB"), {}});
    auto gate = fakes.listingGate;
    fakes.listingGate.reset();
    gate->open();
    EXPECT_EQ(fakes.listings, 2);
    EXPECT_FALSE(model.isFindingAttachedCameras());
    EXPECT_EQ(model.attachedDevices().size(), 2u);
    EXPECT_EQ(model.attachedHost()->id, QStringLiteral("host-1"));
    ASSERT_TRUE(waitUntil([&] { return probes.keys.size() == 2; }));

    model.selectAttachedDevice(model.attachedDevices()[1]);
    EXPECT_EQ(model.name(), QStringLiteral("USB"));
    EXPECT_EQ(model.endpoint(), model.attachedReference()->endpointString());
    EXPECT_TRUE(model.isSaveEnabled());
    ASSERT_TRUE(waitUntil([&] { return probes.keys.size() == 3; }));
    EXPECT_EQ(probes.keys.last(), QStringLiteral("cam-2"));
}
