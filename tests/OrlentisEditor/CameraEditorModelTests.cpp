#include "CameraEditorTestSupport.h"

#include "NimbraCore/UuidText.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <functional>

using namespace orlentis;
using namespace orlentis::test;
using Kind = CameraConnectionKind;

namespace {

const QString kONVIF = CameraEditorModel::kONVIFPlaceholder;
const QString kRTSP = CameraEditorModel::kRTSPPlaceholder;

void typeEndpoint(CameraEditorModel& model, const QString& text)
{
    model.setFocusedField(CameraEditorModel::EditingField::endpoint);
    model.setEndpointDraft(text);
    model.setFocusedField(std::nullopt);
}

CameraRecord savedRecord(Kind kind, const QString& endpoint)
{
    CameraRecord record;
    record.id = QUuid::createUuid();
    record.name = QStringLiteral("Porch");
    record.kind = kind;
    record.endpoint = endpoint;
    record.createdAt = nimbra::Date::fromSecondsSinceReferenceDate(100);
    record.updatedAt = record.createdAt;
    return record;
}

} // namespace

TEST_F(CameraEditorTest, ANewCameraStartsUntouchedAndASavedOneFromItsRecord)
{
    auto& fresh = makeModel();
    EXPECT_GE(fresh.name().split(u' ').size(), 3); // an animal may take two words
    EXPECT_EQ(fresh.kind(), Kind::onvif);
    // The example address is the field's hint, not its text.
    EXPECT_TRUE(fresh.endpoint().isEmpty());
    EXPECT_TRUE(fresh.endpointDraft().isEmpty());
    EXPECT_TRUE(fresh.username().isEmpty());
    EXPECT_EQ(fresh.transport(), CameraTransportMode::tcp);
    EXPECT_EQ(fresh.ptzSpeeds(), PTZSpeeds::defaultSpeeds());
    EXPECT_FALSE(fresh.hasEditedName());
    EXPECT_FALSE(fresh.hasUnsavedChanges());
    EXPECT_FALSE(fresh.isSaveEnabled());

    // A Protect camera shows its camera's name as the draft; its endpoint stays synthetic.
    CameraRecord protect = savedRecord(Kind::uniFiProtect, {});
    protect.uniFiProtect = uniFiCandidate(QStringLiteral("cam"), {channel(0, true)}).reference(0);
    protect.endpoint = protect.uniFiProtect->endpointString();
    auto& opened = makeModel(protect);
    EXPECT_TRUE(opened.hasEditedName());
    EXPECT_EQ(opened.endpointDraft(), QStringLiteral("Protect cam"));
    EXPECT_EQ(opened.endpoint(), protect.endpoint);
    EXPECT_EQ(opened.uniFiProtectStreams().size(), 1);
    EXPECT_EQ(opened.selectedUniFiProtectChannelID(), 0);
    EXPECT_FALSE(opened.hasUnsavedChanges());

    // A Rhombus reference whose stream address is no URL offers no stream but keeps its quality.
    CameraRecord rhombus = savedRecord(Kind::rhombus, {});
    rhombus.rhombus = rhombusCandidate(QStringLiteral("r1"), {}).reference(RhombusStreamQuality::low);
    rhombus.rhombus->streamURL = QStringLiteral("not a url");
    rhombus.endpoint = rhombus.rhombus->endpointString();
    auto& rhombusModel = makeModel(rhombus);
    EXPECT_TRUE(rhombusModel.rhombusStreams().isEmpty());
    EXPECT_EQ(rhombusModel.selectedRhombusQuality(), RhombusStreamQuality::low);
    EXPECT_EQ(rhombusModel.endpointDraft(), QStringLiteral("Rhombus r1"));

    EXPECT_FALSE(makeModel(std::nullopt, false).usesDiscoveryPanel());
    EXPECT_TRUE(makeModel(std::nullopt, true).usesDiscoveryPanel());
}

TEST_F(CameraEditorTest, TheKindSwitchBringsTheEndpointInLineWithTheNewKind)
{
    struct Case {
        const char* name;
        std::function<void(CameraEditorModel&)> before;
        Kind to;
        QString endpoint;
        QString draft;
    };
    const auto typed = [](QString text) { return [text](CameraEditorModel& m) { typeEndpoint(m, text); }; };
    const auto asKind = [](Kind kind, QString text = QStringLiteral("\x01")) {
        return [kind, text](CameraEditorModel& m) {
            m.setKind(kind);
            if (text != u"\x01")
                typeEndpoint(m, text);
        };
    };
    const std::vector<Case> cases = {
        // The credentials stay in their fields: the empty address gets none written into it.
        {"empty onvif address to rtsp",
         [](CameraEditorModel& m) {
             m.setUsername(QStringLiteral("admin"));
             m.setPassword(QStringLiteral("pw"));
         },
         Kind::rtsp, QString(), QString()},
        {"empty rtsp address back to onvif", asKind(Kind::rtsp), Kind::onvif, QString(), QString()},
        // Examples typed in are no addresses either: they leave with their kind.
        {"onvif example typed, to rtsp", typed(kONVIF), Kind::rtsp, QString(), QString()},
        {"rtsp example typed, to onvif", asKind(Kind::rtsp, kRTSP), Kind::onvif, QString(), QString()},
        {"onvif example typed short, to rtsp", typed(QStringLiteral("10.11.12.13:80")), Kind::rtsp, QString(), QString()},
        {"typed rtsp address to onvif is only normalised", asKind(Kind::rtsp, QStringLiteral("rtsp://cam.local/live")),
         Kind::onvif, QStringLiteral("rtsp://cam.local/live"), QStringLiteral("rtsp://cam.local/live")},
        {"text the onvif normaliser refuses stays", asKind(Kind::rtsp, QStringLiteral("://")), Kind::onvif,
         QStringLiteral("://"), QStringLiteral("://")},
        {"empty rtsp endpoint to onvif", asKind(Kind::rtsp, QString()), Kind::onvif, QString(), QString()},
        {"blank onvif endpoint to rtsp stays blank", typed(QStringLiteral("   ")), Kind::rtsp, QStringLiteral("   "),
         QStringLiteral("   ")},
        {"a bare host becomes an rtsp address", typed(QStringLiteral("10.0.0.7")), Kind::rtsp,
         QStringLiteral("rtsp://10.0.0.7"), QStringLiteral("rtsp://10.0.0.7")},
        {"attached to onvif", asKind(Kind::attached), Kind::onvif, QString(), QString()},
        {"attached to rtsp", asKind(Kind::attached), Kind::rtsp, QString(), QString()},
        {"onvif to Protect", {}, Kind::uniFiProtect, CameraEditorModel::kUniFiProtectPlaceholder,
         CameraEditorModel::kUniFiProtectPlaceholder},
        {"onvif to Rhombus", {}, Kind::rhombus, CameraEditorModel::kRhombusPlaceholder,
         CameraEditorModel::kRhombusPlaceholder},
        {"Protect to onvif", asKind(Kind::uniFiProtect), Kind::onvif, QString(), QString()},
        {"Rhombus to rtsp", asKind(Kind::rhombus), Kind::rtsp, QString(), QString()},
        {"a draft still being typed is committed first", [](CameraEditorModel& m) {
             m.setFocusedField(CameraEditorModel::EditingField::endpoint);
             m.setEndpointDraft(QStringLiteral("192.168.1.9"));
         },
         Kind::rtsp, QStringLiteral("rtsp://192.168.1.9"), QStringLiteral("rtsp://192.168.1.9")},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        auto& model = makeModel();
        if (item.before)
            item.before(model);
        model.setKind(item.to);
        EXPECT_EQ(model.endpoint(), item.endpoint);
        EXPECT_EQ(model.endpointDraft(), item.draft);
        EXPECT_EQ(model.focusedField(), std::nullopt);
        EXPECT_EQ(model.deviceIdentity(), std::nullopt);
    }
}

TEST_F(CameraEditorTest, TheKindSwitchKeepsOnlyTheSelectionOfTheNewKind)
{
    auto& model = makeModel();
    model.setKind(Kind::uniFiProtect);
    model.applyUniFiProtectCamera(uniFiCandidate(QStringLiteral("a"), {channel(0, true)}));
    ASSERT_TRUE(model.uniFiProtectReference());
    model.setKind(Kind::rhombus);
    model.setKind(Kind::uniFiProtect);
    EXPECT_FALSE(model.uniFiProtectReference());
    EXPECT_TRUE(model.uniFiProtectStreams().isEmpty());
    EXPECT_EQ(model.endpoint(), CameraEditorModel::kUniFiProtectPlaceholder);

    model.setKind(Kind::rhombus);
    model.applyRhombusCamera(rhombusCandidate(QStringLiteral("r"), {RhombusStreamQuality::high}));
    model.setKind(Kind::attached);
    model.setKind(Kind::rhombus);
    EXPECT_FALSE(model.rhombusReference());
    EXPECT_EQ(model.endpointDraft(), CameraEditorModel::kRhombusPlaceholder);
}

TEST_F(CameraEditorTest, OnvifGuidanceFollowsTheFirstRuleThatApplies)
{
    struct Case {
        QString endpoint;
        QString username;
        QString password;
        QString text;
    };
    const QString valid = QStringLiteral("Enter the camera's address.");
    const QString path = QStringLiteral(
        "Most ONVIF cameras require the path '/onvif/device_service'. Are you certain this URL is correct?");
    const QString good = QStringLiteral("Looks good. Connect to load the camera's streams, then select one.");
    const std::vector<Case> cases = {
        {QStringLiteral("   "), {}, {}, valid},
        {kONVIF, QStringLiteral("u"), QStringLiteral("p"), valid},
        {QStringLiteral("10.11.12.13:80"), {}, {}, valid},
        {kRTSP, {}, {}, valid},
        {QStringLiteral("http://[::1"), {}, {}, QStringLiteral("The value you entered is not a valid URL.")},
        {QStringLiteral("192.168.1.5"), {}, {}, QStringLiteral("The URL must start with 'http://' or 'https://'.")},
        {QStringLiteral("rtsp://192.168.1.5/onvif/device_service"), {}, {},
         QStringLiteral("The URL must start with 'http://' or 'https://'.")},
        {QStringLiteral("http://192.168.1.5"), {}, {}, path},
        {QStringLiteral("http://192.168.1.5/"), {}, {}, path},
        {QStringLiteral("http://192.168.1.5/ONVIF/device_service"), {}, {}, path},
        {QStringLiteral("http://192.168.1.5/onvif/device_service"), QStringLiteral(" "), {},
         QStringLiteral("Enter your camera username.")},
        {QStringLiteral("http://192.168.1.5/onvif/device_service"), QStringLiteral("u"), QStringLiteral("  "),
         QStringLiteral("Enter your camera password.")},
        {QStringLiteral("HTTP://192.168.1.5/onvif/device_service/"), QStringLiteral("u"), QStringLiteral("p"), good},
        {QStringLiteral("https://192.168.1.5/onvif/%64evice_service"), QStringLiteral("u"), QStringLiteral("p"), good},
        // Addresses Connect and Save refuse say so, and why where a person can fix it.
        {QStringLiteral("http://192.168.1.5:99999/onvif/device_service"), {}, {},
         QStringLiteral("The port must be a number from 1 to 65535.")},
        {QStringLiteral("http://192.168.1.5 /onvif/device_service"), {}, {},
         QStringLiteral("Remove the spaces from the address.")},
        {QStringLiteral("http://"), {}, {}, QStringLiteral("The value you entered is not a valid URL.")},
        {QStringLiteral("http://192.168.1.5/onvif/device_service"), QStringLiteral("ad\tmin"), QStringLiteral("p"),
         QStringLiteral("Correct the user name to connect.")},
        {QStringLiteral("http://192.168.1.5/onvif/device_service"), QStringLiteral("ad\u202Emin"), QStringLiteral("p"),
         QStringLiteral("Correct the user name to connect.")},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.endpoint.toStdString());
        auto& model = makeModel();
        typeEndpoint(model, item.endpoint);
        model.setUsername(item.username);
        model.setPassword(item.password);
        EXPECT_EQ(model.onvifGuidanceText(), item.text);
        EXPECT_EQ(model.guidanceText(), item.text);
    }
}

TEST_F(CameraEditorTest, SaveIsEnabledExactlyForACompleteConnectionOfTheKind)
{
    struct Case {
        const char* name;
        std::function<void(CameraEditorModel&)> setup;
        bool enabled;
    };
    const auto endpoint = [](Kind kind, QString text) {
        return [kind, text](CameraEditorModel& m) {
            m.setKind(kind);
            typeEndpoint(m, text);
        };
    };
    AttachedCameraReference attached;
    attached.hostDeviceID = QStringLiteral("host-1");
    attached.captureDeviceID = QStringLiteral("cam-1");
    AttachedCameraReference blankHost = attached;
    blankHost.hostDeviceID = QStringLiteral("  ");
    const std::vector<Case> cases = {
        {"onvif example", {}, false},
        {"onvif example typed short", endpoint(Kind::onvif, QStringLiteral(" 10.11.12.13:80 ")), false},
        {"onvif bare address", endpoint(Kind::onvif, QStringLiteral("192.168.1.5")), true},
        {"onvif refused text", endpoint(Kind::onvif, QStringLiteral("http://")), false},
        {"rtsp example", endpoint(Kind::rtsp, kRTSP), false},
        {"rtsp example with a blank", endpoint(Kind::rtsp, u' ' + kRTSP), false},
        {"rtsp address", endpoint(Kind::rtsp, QStringLiteral("rtsp://192.168.1.5/live")), true},
        {"rtsps address", endpoint(Kind::rtsp, QStringLiteral("RTSPS://192.168.1.5/live")), true},
        {"rtsp field holding a web address", endpoint(Kind::rtsp, QStringLiteral("http://192.168.1.5/live")), false},
        {"rtsp field holding the onvif example", endpoint(Kind::rtsp, kONVIF), false},
        // Judged as typed: the address in the field counts before the field is left.
        {"rtsp address being typed", [](CameraEditorModel& m) {
             m.setKind(Kind::rtsp);
             m.setFocusedField(CameraEditorModel::EditingField::endpoint);
             m.setEndpointDraft(QStringLiteral("rtsp://192.168.1.5/live"));
         }, true},
        {"rtsp address being typed over", [](CameraEditorModel& m) {
             m.setKind(Kind::rtsp);
             typeEndpoint(m, QStringLiteral("rtsp://192.168.1.5/live"));
             m.setFocusedField(CameraEditorModel::EditingField::endpoint);
             m.setEndpointDraft(QStringLiteral("rtsp://192.168.1.5:99999/live"));
         }, false},
        {"blank name", [&](CameraEditorModel& m) {
             endpoint(Kind::rtsp, QStringLiteral("rtsp://192.168.1.5/live"))(m);
             m.setName(QStringLiteral(" \n"));
         }, false},
        {"rtsp address with a space", endpoint(Kind::rtsp, QStringLiteral("rtsp://192.168.1.5 /live")), false},
        {"rtsp port out of range", endpoint(Kind::rtsp, QStringLiteral("rtsp://192.168.1.5:99999/live")), false},
        {"name with a bidirectional override", [&](CameraEditorModel& m) {
             endpoint(Kind::rtsp, QStringLiteral("rtsp://192.168.1.5/live"))(m);
             m.setName(QStringLiteral("Gar\u202Eage"));
         }, false},
        {"name of 201 characters", [&](CameraEditorModel& m) {
             endpoint(Kind::rtsp, QStringLiteral("rtsp://192.168.1.5/live"))(m);
             m.setName(QString(201, u'a'));
         }, false},
        {"name with a line break at its end, which save trims", [&](CameraEditorModel& m) {
             endpoint(Kind::rtsp, QStringLiteral("rtsp://192.168.1.5/live"))(m);
             m.setName(QStringLiteral("Gate\n"));
         }, true},
        {"onvif user name with a control character", [&](CameraEditorModel& m) {
             endpoint(Kind::onvif, QStringLiteral("192.168.1.5"))(m);
             m.setUsername(QStringLiteral("ad\x01min"));
         }, false},
        {"rtsp user name with a line break", [&](CameraEditorModel& m) {
             endpoint(Kind::rtsp, QStringLiteral("rtsp://192.168.1.5/live"))(m);
             m.setUsername(QStringLiteral("admin\n"));
         }, false},
        {"rtsp user name of 257 characters", [&](CameraEditorModel& m) {
             endpoint(Kind::rtsp, QStringLiteral("rtsp://192.168.1.5/live"))(m);
             m.setUsername(QString(257, u'u'));
         }, false},
        {"protect keeps no user name", [](CameraEditorModel& m) {
             m.setUsername(QStringLiteral("ad\x01min"));
             m.applyUniFiProtectCamera(uniFiCandidate(QStringLiteral("a"), {channel(0, true)}));
         }, true},
        {"protect without camera", [](CameraEditorModel& m) { m.setKind(Kind::uniFiProtect); }, false},
        {"protect with RTSP", [](CameraEditorModel& m) {
             m.applyUniFiProtectCamera(uniFiCandidate(QStringLiteral("a"), {channel(0, true)}));
         }, true},
        {"protect with RTSP off", [](CameraEditorModel& m) {
             m.applyUniFiProtectCamera(uniFiCandidate(QStringLiteral("a"), {channel(0, false)}));
         }, false},
        {"rhombus with stream", [](CameraEditorModel& m) {
             m.applyRhombusCamera(rhombusCandidate(QStringLiteral("r"), {RhombusStreamQuality::low}));
         }, true},
        {"rhombus without stream", [](CameraEditorModel& m) {
             m.applyRhombusCamera(rhombusCandidate(QStringLiteral("r"), {}));
         }, false},
        {"attached valid", [&](CameraEditorModel& m) {
             m.setKind(Kind::attached);
             m.setAttachedReference(attached);
         }, true},
        {"attached blank host", [&](CameraEditorModel& m) {
             m.setKind(Kind::attached);
             m.setAttachedReference(blankHost);
         }, false},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        auto& model = makeModel();
        if (item.setup)
            item.setup(model);
        EXPECT_EQ(model.isSaveEnabled(), item.enabled);
    }
}

// Each reason Save is off is said once, by the field at fault; the button's own description
// points there. A stored name that breaks the rule still loads as it is.
TEST_F(CameraEditorTest, ANameUserNameOrAddressThatCannotBeSavedSaysWhy)
{
    const QString controls = QStringLiteral("Remove tabs, line breaks, and other control characters.");
    struct Case {
        const char* name;
        std::function<void(CameraEditorModel&)> setup;
        std::optional<QString> nameProblem;
        std::optional<QString> usernameProblem;
        std::optional<QString> guidance;
        std::optional<QString> blocker;
    };
    const auto rtsp = [](QString text) {
        return [text](CameraEditorModel& m) {
            m.setKind(Kind::rtsp);
            typeEndpoint(m, text);
        };
    };
    const QString enter = QStringLiteral("Enter the camera's RTSP address.");
    const QString scheme = QStringLiteral("An RTSP address starts with rtsp:// or rtsps://.");
    const QString port = QStringLiteral("The port must be a number from 1 to 65535.");
    const std::vector<Case> cases = {
        {"rtsp example", rtsp(kRTSP), {}, {}, enter, enter},
        {"rtsp emptied", rtsp(QStringLiteral("  ")), {}, {}, enter, enter},
        {"rtsp example typed short", rtsp(QStringLiteral("10.11.12.13:554/stream1")), {}, {}, enter, enter},
        {"rtsp given a web address", rtsp(QStringLiteral("http://10.0.0.5/live")), {}, {}, scheme, scheme},
        {"rtsp given an ONVIF device address", rtsp(QStringLiteral("https://10.0.0.5/onvif/device_service")), {}, {},
         scheme, scheme},
        {"rtsp address typed, field not yet left", [](CameraEditorModel& m) {
             m.setKind(Kind::rtsp);
             m.setFocusedField(CameraEditorModel::EditingField::endpoint);
             m.setEndpointDraft(QStringLiteral("rtsp://10.0.0.5:70000/live"));
         }, {}, {}, port, port},
        {"rtsp space", rtsp(QStringLiteral("rtsp://10.0.0.5/live stream")), {}, {},
         QStringLiteral("Remove the spaces from the address."), QStringLiteral("Remove the spaces from the address.")},
        {"rtsp port 99999", rtsp(QStringLiteral("rtsp://10.0.0.5:99999/live")), {}, {}, port, port},
        {"rtsp port of letters", rtsp(QStringLiteral("rtsp://user:pw@10.0.0.5:rtsp/live")), {}, {}, port, port},
        {"rtsp unclosed IPv6", rtsp(QStringLiteral("rtsp://[::1/live")), {}, {},
         QStringLiteral("The value you entered is not a valid URL."), QStringLiteral("The value you entered is not a valid URL.")},
        {"rtsp good, with an IPv6 port", rtsp(QStringLiteral("rtsp://[::1]:8554/live")), {}, {}, {}, {}},
        {"blank name", [&](CameraEditorModel& m) {
             rtsp(QStringLiteral("rtsp://10.0.0.5/live"))(m);
             m.setName(QString());
         }, QStringLiteral("Enter a name for the camera."), {}, {}, QStringLiteral("Enter a name for the camera.")},
        {"name pasted with a tab", [&](CameraEditorModel& m) {
             rtsp(QStringLiteral("rtsp://10.0.0.5/live"))(m);
             m.setName(QStringLiteral("Front\tDoor"));
         }, controls, {}, {}, QStringLiteral("Correct the camera name.")},
        {"name of 2,000 characters", [&](CameraEditorModel& m) { m.setName(QString(2000, u'x')); },
         QStringLiteral("This name is too long. Use at most 200 characters."), {},
         QStringLiteral("Enter the camera's address."), QStringLiteral("Correct the camera name.")},
        {"user name with a reversal", [&](CameraEditorModel& m) {
             rtsp(QStringLiteral("rtsp://10.0.0.5/live"))(m);
             m.setUsername(QStringLiteral("adm\u202Ein"));
         }, {}, controls, {}, QStringLiteral("Correct the user name.")},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        auto& model = makeModel();
        item.setup(model);
        EXPECT_EQ(model.nameProblem(), item.nameProblem);
        EXPECT_EQ(model.usernameProblem(), item.usernameProblem);
        EXPECT_EQ(model.guidanceText(), item.guidance);
        EXPECT_EQ(model.saveBlocker(), item.blocker);
        EXPECT_EQ(model.isSaveEnabled(), !item.blocker.has_value());
    }

    // A camera stored before the rule opens with its name as its card shows it, Save on: cleaning
    // the name is no change of the person's, and any other change can be saved.
    CameraRecord stored = savedRecord(Kind::rtsp, QStringLiteral("rtsp://10.0.0.5/live"));
    stored.name = QStringLiteral("Back\tPorch\u202E\x01");
    auto& model = makeModel(stored);
    EXPECT_EQ(model.name(), QStringLiteral("Back Porch"));
    EXPECT_EQ(model.nameProblem(), std::nullopt);
    EXPECT_EQ(model.saveBlocker(), std::nullopt);
    EXPECT_FALSE(model.hasUnsavedChanges());
    model.setName(QStringLiteral("Back Porch 2"));
    EXPECT_TRUE(model.hasUnsavedChanges());
}

// A name a device or camera system suggests never blocks Save by itself: its control characters
// are dropped and it is cut to the limit.
TEST_F(CameraEditorTest, ANameADeviceSuggestsFollowsTheRule)
{
    auto protect = uniFiCandidate(QStringLiteral("a"), {channel(0, true)});
    protect.camera.name = QStringLiteral("Porch\x01\u202E");
    for (auto& stream : protect.streams)
        stream.camera = protect.camera;
    auto rhombus = rhombusCandidate(QStringLiteral("r"), {RhombusStreamQuality::high});
    rhombus.camera.name = QString(300, u'R');
    struct Case {
        const char* name;
        std::function<void(CameraEditorModel&)> apply;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"ONVIF discovery", [](CameraEditorModel& m) {
             m.applyDiscoveredONVIFCamera(discovered(QStringLiteral("Lobby\t\u202E"), QStringLiteral("http://10.0.0.5/onvif/device_service"),
                                                     QStringLiteral("urn:lobby")));
         }, QStringLiteral("Lobby")},
        {"UniFi Protect", [&](CameraEditorModel& m) { m.applyUniFiProtectCamera(protect); }, QStringLiteral("Porch")},
        {"Rhombus", [&](CameraEditorModel& m) { m.applyRhombusCamera(rhombus); }, QString(200, u'R')},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        auto& model = makeModel();
        item.apply(model);
        EXPECT_EQ(model.name(), item.expected);
        EXPECT_EQ(model.nameProblem(), std::nullopt);
    }
}

// A person who picks one camera and then another sees the second one's name: only a name the
// person typed stays when the next camera is picked.
TEST_F(CameraEditorTest, ASuggestedNameFollowsTheNextPickUntilThePersonTypesOne)
{
    const auto garden = [](CameraEditorModel& m) {
        m.applyDiscoveredONVIFCamera(discovered(QStringLiteral("Garden"), QStringLiteral("http://10.0.0.5/onvif/device_service"),
                                                QStringLiteral("urn:garden")));
    };
    const auto sideGate = [](CameraEditorModel& m) {
        m.applyDiscoveredONVIFCamera(discovered(QStringLiteral("Side\u2028Gate"), QStringLiteral("http://10.0.0.6/onvif/device_service"),
                                                QStringLiteral("urn:side")));
    };
    const auto protect = [](CameraEditorModel& m) { m.applyUniFiProtectCamera(uniFiCandidate(QStringLiteral("b"), {channel(0, true)})); };
    const auto rhombus = [](CameraEditorModel& m) {
        m.applyRhombusCamera(rhombusCandidate(QStringLiteral("c"), {RhombusStreamQuality::high}));
    };
    struct Case {
        const char* name;
        std::function<void(CameraEditorModel&)> first;
        std::function<void(CameraEditorModel&)> second;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"one discovered camera, then another", garden, sideGate, QStringLiteral("Side Gate")},
        {"a Protect camera, then another", protect,
         [](CameraEditorModel& m) { m.applyUniFiProtectCamera(uniFiCandidate(QStringLiteral("d"), {channel(0, true)})); },
         QStringLiteral("Protect d")},
        {"a Rhombus camera, then another", rhombus,
         [](CameraEditorModel& m) { m.applyRhombusCamera(rhombusCandidate(QStringLiteral("e"), {RhombusStreamQuality::high})); },
         QStringLiteral("Rhombus e")},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        auto& model = makeModel();
        item.first(model);
        EXPECT_FALSE(model.hasEditedName());
        item.second(model);
        EXPECT_EQ(model.name(), item.expected);
        EXPECT_FALSE(model.hasEditedName());

        // Once the person types a name, the next pick keeps it.
        model.setName(QStringLiteral("Shed"));
        EXPECT_TRUE(model.hasEditedName());
        item.first(model);
        EXPECT_EQ(model.name(), QStringLiteral("Shed"));
    }
}

// A user name ONVIF cannot carry is refused before any device is asked.
TEST_F(CameraEditorTest, ConnectRefusesAUserNameWithControlCharacters)
{
    auto& model = makeModel();
    const QString url = QStringLiteral("http://10.0.0.5/onvif/device_service");
    fakes.inspections[url].push_back({inspection(url, {profile(QStringLiteral("p1"))}), nullptr});
    typeEndpoint(model, url);
    model.setUsername(QStringLiteral("admin\r\n"));
    model.setPassword(QStringLiteral("secret"));
    EXPECT_EQ(model.connectBlocker(), QStringLiteral("Correct the user name to connect."));
    model.connectONVIF();
    EXPECT_TRUE(fakes.inspected.isEmpty());
    EXPECT_FALSE(model.isConnectingONVIF());
    EXPECT_EQ(model.onvifConnectionError(), QStringLiteral("Correct the user name to connect."));
    model.setUsername(QStringLiteral("admin"));
    EXPECT_EQ(model.connectBlocker(), std::nullopt);
    model.connectONVIF();
    ASSERT_TRUE(waitUntil([&] { return !model.isConnectingONVIF(); }));
    EXPECT_EQ(fakes.inspected, QStringList{url + QStringLiteral(" admin")});
    EXPECT_EQ(model.onvifProfiles().size(), 1);
}

// An ONVIF address written with a scheme other than http or https is refused by Connect and
// Add Camera alike, with the footer's sentence; a bare address still gets http.
TEST_F(CameraEditorTest, ConnectAndSaveRefuseAnOnvifAddressOfAnotherScheme)
{
    const QString scheme = QStringLiteral("The URL must start with 'http://' or 'https://'.");
    struct Case {
        QString endpoint;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("ftp://10.0.0.5/onvif/device_service"), false},
        {QStringLiteral("rtsp://10.0.0.5/onvif/device_service"), false},
        {QStringLiteral("RTSPS://10.0.0.5:322/onvif/device_service"), false},
        {QStringLiteral("http://10.0.0.5/onvif/device_service"), true},
        {QStringLiteral("HTTPS://10.0.0.5/onvif/device_service"), true},
        {QStringLiteral("10.0.0.5"), true},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.endpoint.toStdString());
        auto& model = makeModel();
        model.setName(QStringLiteral("Gate"));
        typeEndpoint(model, item.endpoint);
        model.setUsername(QStringLiteral("admin"));
        model.setPassword(QStringLiteral("secret"));
        EXPECT_EQ(model.isSaveEnabled(), item.accepted);
        if (item.accepted) {
            EXPECT_EQ(model.connectBlocker(), std::nullopt);
            EXPECT_EQ(model.saveBlocker(), std::nullopt);
            continue;
        }
        EXPECT_EQ(model.guidanceText(), scheme);
        EXPECT_EQ(model.connectBlocker(), scheme);
        EXPECT_EQ(model.saveBlocker(), scheme);
        model.connectONVIF();
        EXPECT_FALSE(model.isConnectingONVIF());
        EXPECT_EQ(model.onvifConnectionError(), scheme);
    }
    EXPECT_TRUE(fakes.inspected.isEmpty());
}

// After a failed connect the guidance says what failed, never "Looks good"; Add Camera stays
// possible, and the guidance says that such a camera will not play. Any edit of the credentials
// starts over.
TEST_F(CameraEditorTest, AFailedConnectSaysWhatFailedAndWhatAddingItMeans)
{
    struct Case {
        const char* name;
        OrlentisError error;
        QString shown;
        QString guidance;
    };
    const std::vector<Case> cases = {
        {"refused login", OrlentisError::authenticationFailed(QStringLiteral("The camera at 10.0.0.5 refused the user name or password.")),
         QStringLiteral("Authentication failed: The camera at 10.0.0.5 refused the user name or password."),
         QStringLiteral("The camera refused this user name or password. Correct them and connect again; added as it is, "
                        "the camera will not play.")},
        {"not ONVIF", OrlentisError::networkInvalidResponse(), QStringLiteral("The address answered, but not as an ONVIF camera."),
         QStringLiteral("This address did not answer as an ONVIF camera. Check it and connect again; added as it is, the "
                        "camera will not play.")},
        {"unreachable", OrlentisError::failed(QStringLiteral("The ONVIF service at 10.0.0.5 could not be reached: Connection refused")),
         QStringLiteral("The ONVIF service at 10.0.0.5 could not be reached: Connection refused"),
         QStringLiteral("The camera did not connect; the details say why. Connect again when it can answer.")},
    };
    const QString url = QStringLiteral("http://10.0.0.5/onvif/device_service");
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        auto& model = makeModel();
        fakes.inspections[url].push_back({std::unexpected(item.error), nullptr});
        typeEndpoint(model, url);
        model.setUsername(QStringLiteral("admin"));
        model.setPassword(QStringLiteral("wrong"));
        model.connectONVIF();
        ASSERT_TRUE(waitUntil([&] { return !model.isConnectingONVIF(); }));
        EXPECT_EQ(model.onvifConnectionError(), item.shown);
        EXPECT_EQ(model.onvifGuidanceText(), item.guidance);
        EXPECT_TRUE(model.isSaveEnabled());
        model.setPassword(QStringLiteral("right"));
        EXPECT_EQ(model.onvifConnectionError(), std::nullopt);
        EXPECT_EQ(model.onvifGuidanceText(), QStringLiteral("Looks good. Connect to load the camera's streams, then select one."));
    }

    // A login refused with no password asks for the password.
    auto& model = makeModel();
    fakes.inspections[url].push_back({std::unexpected(cases[0].error), nullptr});
    typeEndpoint(model, url);
    model.setUsername(QStringLiteral("admin"));
    model.connectONVIF();
    ASSERT_TRUE(waitUntil([&] { return !model.isConnectingONVIF(); }));
    EXPECT_EQ(model.onvifGuidanceText(), QStringLiteral("Enter your camera password."));
}

TEST_F(CameraEditorTest, UnsavedChangesOfANewAndOfASavedCamera)
{
    struct Case {
        const char* name;
        std::function<void(CameraEditorModel&)> edit;
        bool unsaved;
    };
    const std::vector<Case> fresh = {
        {"untouched", {}, false},
        {"name typed back", [](CameraEditorModel& m) {
             const QString name = m.name();
             m.setName(QStringLiteral("x"));
             m.setName(name);
         }, true},
        // A kind chosen is nothing entered, and neither are the texts that stand for examples.
        {"another kind", [](CameraEditorModel& m) { m.setKind(Kind::rtsp); }, false},
        {"every kind chosen in turn", [](CameraEditorModel& m) {
             for (const Kind kind : {Kind::rtsp, Kind::uniFiProtect, Kind::rhombus, Kind::attached, Kind::rtsp, Kind::onvif})
                 m.setKind(kind);
         }, false},
        {"the example typed", [](CameraEditorModel& m) { typeEndpoint(m, kONVIF); }, false},
        {"an address typed, then another kind", [](CameraEditorModel& m) {
             typeEndpoint(m, QStringLiteral("10.0.0.2"));
             m.setKind(Kind::rtsp);
         }, true},
        {"transport", [](CameraEditorModel& m) { m.setTransport(CameraTransportMode::udp); }, true},
        {"SRTP", [](CameraEditorModel& m) {
             m.setKind(Kind::uniFiProtect);
             m.setUseSRTP(true);
         }, true},
        {"username", [](CameraEditorModel& m) { m.setUsername(QStringLiteral("u")); }, true},
        {"endpoint", [](CameraEditorModel& m) { typeEndpoint(m, QStringLiteral("10.0.0.2")); }, true},
        {"empty endpoint", [](CameraEditorModel& m) { typeEndpoint(m, QString()); }, false},
        // An address still being typed would be lost by a keyboard close.
        {"uncommitted draft", [](CameraEditorModel& m) { m.setEndpointDraft(QStringLiteral("10.0.0.2")); }, true},
    };
    for (const auto& item : fresh) {
        SCOPED_TRACE(item.name);
        auto& model = makeModel();
        if (item.edit)
            item.edit(model);
        EXPECT_EQ(model.hasUnsavedChanges(), item.unsaved);
    }

    CameraRecord rhombus = savedRecord(Kind::rhombus, {});
    rhombus.rhombus = rhombusCandidate(QStringLiteral("r1"), {RhombusStreamQuality::high, RhombusStreamQuality::low})
                          .reference(RhombusStreamQuality::high);
    rhombus.endpoint = rhombus.rhombus->endpointString();
    const std::vector<Case> savedCases = {
        {"opened", {}, false},
        // A reload that only refreshes addresses and names is no change.
        {"reloaded stream address", [](CameraEditorModel& m) {
             auto candidate = rhombusCandidate(QStringLiteral("r1"), {RhombusStreamQuality::high});
             candidate.streams.first().url = QUrl(QStringLiteral("rtsp://10.0.0.10/new"));
             candidate.locationName = QStringLiteral("Hall");
             m.applyRhombusCamera(candidate);
         }, false},
        {"other quality", [](CameraEditorModel& m) {
             m.applyRhombusCamera(rhombusCandidate(QStringLiteral("r1"), {RhombusStreamQuality::low}));
         }, true},
        {"transport", [](CameraEditorModel& m) { m.setTransport(CameraTransportMode::udp); }, true},
        {"ptz", [](CameraEditorModel& m) { m.setPTZSpeeds(PTZSpeeds::make(0.5, 1, 1)); }, true},
    };
    for (const auto& item : savedCases) {
        SCOPED_TRACE(item.name);
        auto& model = makeModel(rhombus);
        if (item.edit)
            item.edit(model);
        EXPECT_EQ(model.hasUnsavedChanges(), item.unsaved);
    }

    auto& onvif = makeModel(savedRecord(Kind::onvif, QStringLiteral("http://192.168.1.5/onvif/device_service")));
    onvif.setEndpointDraft(QStringLiteral("http://192.168.1.6/onvif/device_service"));
    EXPECT_TRUE(onvif.hasUnsavedChanges());
}

// A saved Protect camera opened after its console restarted: the console now serves the saved
// quality under another alias (or address), which the editor takes up; only a quality or camera
// the person chose is a change, so closing the untouched editor asks nothing.
TEST_F(CameraEditorTest, AProtectStreamTheConsoleServesUnderANewAliasIsNoChange)
{
    ASSERT_TRUE(finished(uniFiCatalog.upsert(uniFiSystem())));
    CameraRecord record = savedRecord(Kind::uniFiProtect, {});
    record.uniFiProtect = uniFiCandidate(QStringLiteral("p"), {channel(0, true), channel(2, true)}).reference(2);
    record.endpoint = record.uniFiProtect->endpointString();
    const auto restarted = [](const std::function<void(UniFiProtectCameraChannelConfig&)>& change) {
        UniFiProtectCameraChannelConfig high = channel(0, true);
        UniFiProtectCameraChannelConfig low = channel(2, true);
        change(high);
        change(low);
        return uniFiCandidate(QStringLiteral("p"), {high, low});
    };
    struct Case {
        const char* name;
        UniFiProtectCameraCandidate console;
        std::optional<QString> chosen;
        bool unsaved;
    };
    const std::vector<Case> cases = {
        {"the console as saved", restarted([](auto&) {}), std::nullopt, false},
        {"new aliases", restarted([](auto& c) { c.rtspAlias = *c.rtspAlias + QStringLiteral("-boot2"); }), std::nullopt, false},
        {"new stream addresses", restarted([](auto& c) {
             c.streamURL = QStringLiteral("rtsps://10.0.0.1:7441/%1-boot2?enableSrtp").arg(*c.rtspAlias);
         }), std::nullopt, false},
        {"new aliases, another quality chosen", restarted([](auto& c) { c.rtspAlias = *c.rtspAlias + QStringLiteral("-boot2"); }),
         QStringLiteral("+0"), true},
        {"another quality chosen", restarted([](auto&) {}), QStringLiteral("+0"), true},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        fakes.uniFiAnswers[UniFiProtectCameraLookupKind::reload].push_back({std::optional(item.console), {}});
        auto& model = makeModel(record);
        model.loadUniFiProtectStreamsForCurrentCamera(true);
        ASSERT_TRUE(waitUntil([&] { return !model.isLoadingUniFiProtectStreams(); }));
        ASSERT_EQ(model.uniFiProtectConnectionError(), std::nullopt);
        if (item.chosen)
            model.selectUniFiProtectStream(*item.chosen);
        EXPECT_EQ(model.uniFiProtectReference()->rtspAlias, model.selectedUniFiProtectStream()->channel.rtspAlias)
            << "the editor keeps the console's current alias for a save";
        EXPECT_EQ(model.hasUnsavedChanges(), item.unsaved);
    }
}

TEST_F(CameraEditorTest, TheRTSPScanPortComesFromTheDraftOrTheEndpoint)
{
    const std::vector<std::tuple<QString, QString, int>> cases = {
        {QStringLiteral("10.0.0.9:8554"), {}, 8554},
        {QStringLiteral("rtsp://cam"), {}, 554},
        {QString(), QString(), 554},
        {QStringLiteral("rtsp://cam:0/"), {}, 554},
        {QStringLiteral("rtsp://cam:70000/"), {}, 554},
        {QStringLiteral("RTSP://cam:9000/"), {}, 9000},
        {QStringLiteral("  "), QStringLiteral("rtsp://cam:7447/x"), 7447},
        {QStringLiteral("cam:+99999999999999999999"), {}, 554},
    };
    for (const auto& [draft, endpoint, port] : cases) {
        SCOPED_TRACE(draft.toStdString());
        auto& model = makeModel();
        model.setKind(Kind::rtsp);
        typeEndpoint(model, endpoint);
        model.setEndpointDraft(draft);
        EXPECT_EQ(model.rtspScanPort(), port);
    }
}

TEST_F(CameraEditorTest, SaveStoresOnlyTheFieldsEachKindKeeps)
{
    struct Case {
        const char* name;
        std::function<void(CameraEditorModel&)> setup;
        Kind kind;
        QString endpoint;
        bool credentials;
        bool srtp;
    };
    AttachedCameraReference attached;
    attached.hostDeviceID = QStringLiteral("host-1");
    attached.captureDeviceID = QStringLiteral("cam-1");
    const auto common = [](CameraEditorModel& m) {
        m.setName(QStringLiteral("  Front door \n"));
        m.setUsername(QStringLiteral("admin"));
        m.setPassword(QStringLiteral("s3cret"));
        m.setUseSRTP(true);
    };
    const std::vector<Case> cases = {
        {"onvif", [&](CameraEditorModel& m) {
             typeEndpoint(m, QStringLiteral("192.168.1.5"));
             common(m);
             m.selectONVIFStream(QStringLiteral("Profile_2"));
         }, Kind::onvif, QStringLiteral("http://192.168.1.5/onvif/device_service"), true, false},
        // The credentials join the RTSP address only here, when it carries none.
        {"rtsp", [&](CameraEditorModel& m) {
             m.setKind(Kind::rtsp);
             typeEndpoint(m, QStringLiteral("192.168.1.5/live"));
             common(m);
         }, Kind::rtsp, QStringLiteral("rtsp://admin:s3cret@192.168.1.5/live"), true, false},
        {"protect", [&](CameraEditorModel& m) {
             m.applyUniFiProtectCamera(uniFiCandidate(QStringLiteral("a"), {channel(0, true)}));
             common(m);
         }, Kind::uniFiProtect, QString(), false, true},
        {"rhombus", [&](CameraEditorModel& m) {
             m.applyRhombusCamera(rhombusCandidate(QStringLiteral("r"), {RhombusStreamQuality::high}));
             common(m);
         }, Kind::rhombus, QString(), false, false},
        {"attached", [&](CameraEditorModel& m) {
             m.setKind(Kind::attached);
             m.setAttachedReference(attached);
             common(m);
         }, Kind::attached, attached.endpointString(), false, false},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        saved.clear();
        closes.clear();
        auto& model = makeModel();
        item.setup(model);
        model.finishEditing([&] { model.save(); });
        ASSERT_TRUE(waitUntil([&] { return !saved.isEmpty(); }));
        EXPECT_EQ(closes, QList<bool>{true});

        // Read back from the database through a catalog of its own.
        CameraCatalog reread(SpaceStore{store, kEditorSpace}, &snapshots);
        const auto found = std::ranges::find(reread.cameras(), saved.first(), &CameraRecord::id);
        ASSERT_NE(found, reread.cameras().end());
        const CameraRecord& record = *found;
        EXPECT_EQ(record.name, QStringLiteral("Front door"));
        EXPECT_EQ(record.kind, item.kind);
        if (!item.endpoint.isEmpty()) {
            EXPECT_EQ(record.endpoint, item.endpoint);
        }
        EXPECT_EQ(record.username, item.credentials ? QStringLiteral("admin") : QString());
        EXPECT_EQ(record.password, item.credentials ? QStringLiteral("s3cret") : QString());
        EXPECT_EQ(record.useSRTP, item.srtp);
        EXPECT_EQ(record.profileToken.has_value(), item.kind == Kind::onvif);
        EXPECT_EQ(record.uniFiProtect.has_value(), item.kind == Kind::uniFiProtect);
        EXPECT_EQ(record.rhombus.has_value(), item.kind == Kind::rhombus);
        EXPECT_EQ(record.attachedCamera.has_value(), item.kind == Kind::attached);
        if (item.kind == Kind::uniFiProtect) {
            EXPECT_EQ(record.endpoint, record.uniFiProtect->endpointString());
        }
        if (item.kind == Kind::rhombus) {
            EXPECT_EQ(record.endpoint, record.rhombus->endpointString());
        }
    }
}

TEST_F(CameraEditorTest, SaveKeepsIdentityAndTheOrientationStoredMeanwhileAndLogsRedacted)
{
    CameraRecord record = stored(savedRecord(Kind::rtsp, QStringLiteral("rtsp://192.168.1.5/live?token=abc")));
    LogCapture log(QStringLiteral("CameraEditor"));
    auto& model = makeModel(record);
    // Playback turned the camera while the editor was open.
    ASSERT_TRUE(finished(catalog.updateOrientation(CameraOrientation::make(1), record.id)));
    model.setName(QStringLiteral("Renamed"));
    model.save();
    ASSERT_TRUE(waitUntil([&] { return !saved.isEmpty(); }));
    const auto found = std::ranges::find(catalog.cameras(), record.id, &CameraRecord::id);
    ASSERT_NE(found, catalog.cameras().end());
    EXPECT_EQ(found->orientation, CameraOrientation::make(1));
    EXPECT_EQ(found->createdAt, record.createdAt);
    EXPECT_EQ(found->name, QStringLiteral("Renamed"));
    const QStringList lines = log.containing(QStringLiteral("Saved camera id=") + nimbra::uuidText(record.id));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().contains(QStringLiteral("token=redacted"))) << lines.first().toStdString();
    EXPECT_TRUE(lines.first().endsWith(QStringLiteral("profileSelected=false")));
    EXPECT_EQ(nimbra::uuidText(record.id), nimbra::uuidText(record.id).toUpper());

    // A refused save logs one warning and calls nothing.
    auto& refused = makeModel();
    saved.clear();
    refused.save();
    EXPECT_EQ(log.containing(QStringLiteral("Refusing to save camera with invalid endpoint kind=onvif")).size(), 1);
    EXPECT_TRUE(saved.isEmpty());
}

TEST_F(CameraEditorTest, StreamOptionsNameTheCamerasThatUseEachProfile)
{
    const QString device = QStringLiteral("http://192.168.1.20/onvif/device_service");
    CameraRecord first = savedRecord(Kind::onvif, device);
    first.name = QStringLiteral("Lobby");
    first.profileToken = QStringLiteral("P2");
    CameraRecord second = savedRecord(Kind::onvif, device);
    second.name = QStringLiteral("Garage");
    first = stored(first);
    second = stored(second);

    OnvifProfile named = profile(QStringLiteral("P1"), QStringLiteral("Main"));
    named.audio = OnvifAudioEncoder{QStringLiteral("mp4a-latm"), 64, 16000};
    fakes.inspections[device].push_back({inspection(device, {named, profile(QStringLiteral("P2"), QStringLiteral(" "))}), {}});
    auto& model = makeModel(second);
    QCoro::waitFor(model.appear());
    const auto options = model.onvifStreamOptions();
    ASSERT_EQ(options.size(), 2);
    EXPECT_EQ(options[0].title, QStringLiteral("Main"));
    EXPECT_EQ(options[0].subtitle, QStringLiteral("P1"));
    EXPECT_EQ(options[0].codec, QStringLiteral("H.264"));
    EXPECT_EQ(options[0].audio->codec, QStringLiteral("AAC"));
    EXPECT_TRUE(options[0].isDefault);
    // The camera being edited is never listed on its own cards.
    EXPECT_TRUE(options[0].usedBy.isEmpty());
    EXPECT_EQ(options[1].title, QStringLiteral("Stream"));
    EXPECT_EQ(options[1].usedBy, QStringList{QStringLiteral("Lobby")});
    EXPECT_TRUE(model.onvifStreamsFooterText().contains(QStringLiteral("\u201CUsed by\u201D")));
    // No stored choice: the first profile shows as chosen, and nothing is written for it.
    EXPECT_EQ(model.onvifSelection(), QStringLiteral("P1"));
    EXPECT_EQ(model.selectedProfileToken(), std::nullopt);

    model.applyUniFiProtectCamera(uniFiCandidate(QStringLiteral("c"), {channel(0, false), channel(1, true)}));
    const auto protect = model.uniFiProtectStreamOptions();
    ASSERT_EQ(protect.size(), 2);
    EXPECT_EQ(protect[0].unavailableReason, QStringLiteral("RTSP is off for this quality in UniFi Protect"));
    EXPECT_EQ(model.uniFiProtectSelection(), QStringLiteral("1"));
}
