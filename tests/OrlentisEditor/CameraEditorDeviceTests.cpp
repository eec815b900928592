#include "CameraEditorTestSupport.h"

#include "CameraONVIF/OnvifCertificatePins.h"
#include "NimbraCore/UuidText.h"
#include "Support/FakeOnvifDevice.h"
#include "Support/TestCamera.h"

#include <QImage>

using namespace orlentis;
using namespace orlentis::test;

namespace {

std::optional<CameraStreamProbeQueue::State> finishedState(const CameraEditorModel& model, const QString& key)
{
    auto state = model.streamProbes().state(key);
    if (!state || state->kind != CameraStreamProbeQueue::StateKind::finished)
        return std::nullopt;
    return state;
}

} // namespace

// The whole road against real peers: the fake device answers SOAP, the test camera serves the
// profile's stream, and the probe opens it for a preview.
TEST_F(CameraEditorTest, AFoundDeviceConnectsPreviewsItsProfileAndSavesItsAddress)
{
    TestCamera camera;
    ASSERT_NE(camera.port(), 0);
    FakeOnvifDevice device({QStringLiteral("--stream-uri"), camera.url()});
    ASSERT_TRUE(device.isReady());

    CameraEditorModel::Inputs inputs;
    inputs.catalog = &catalog;
    inputs.uniFiSystemCatalog = &uniFiCatalog;
    inputs.rhombusCatalog = &rhombusCatalog;
    inputs.onSaved = [this](const QUuid& id) { saved.append(id); };
    inputs.onClose = [this](bool afterSave) { closes.append(afterSave); };
    inputs.connections = CameraSetupConnections::standard();
    inputs.connections.onvifClient = [](QUrl endpoint, QString username, QString password) {
        OnvifClient::Options options;
        options.certificatePins = std::make_shared<OnvifCertificatePins>(nullptr);
        return std::make_shared<OnvifClient>(std::move(endpoint), std::move(username), std::move(password), options);
    };
    CameraEditorModel model(std::move(inputs));
    LogCapture log(QStringLiteral("CameraEditor"));

    model.applyDiscoveredONVIFCamera(discovered(QStringLiteral("Fake"), device.url().toString(), QStringLiteral("urn:fake")));
    model.setUsername(QStringLiteral("admin"));
    model.setPassword(QStringLiteral("secret"));
    model.finishEditing([&] { model.connectONVIF(); });
    ASSERT_TRUE(waitUntil([&] { return !model.isConnectingONVIF(); }, 20000));
    ASSERT_EQ(model.onvifConnectionError(), std::nullopt);
    ASSERT_EQ(model.onvifProfiles().size(), 2);
    EXPECT_EQ(model.onvifSelection(), QStringLiteral("profile_1"));
    EXPECT_EQ(model.onvifGuidanceText(), QStringLiteral("Connected. Choose a stream below."));

    ASSERT_TRUE(waitUntil([&] { return finishedState(model, QStringLiteral("profile_1")).has_value(); }, 40000));
    const auto result = finishedState(model, QStringLiteral("profile_1"))->result;
    ASSERT_EQ(result.error, std::nullopt) << result.error->toStdString();
    ASSERT_TRUE(result.videoFormat);
    EXPECT_EQ(result.videoFormat->codec, LiveVideoCodec::h264);
    ASSERT_TRUE(result.snapshot);
    // The stream's own size: the picture is within the 640-pixel bound already.
    EXPECT_EQ(QImage::fromData(result.snapshot->jpegData(), "JPEG").size(), QSize(640, 360));

    model.selectONVIFStream(QStringLiteral("profile_1"));
    model.finishEditing([&] { model.save(); });
    ASSERT_TRUE(waitUntil([&] { return !saved.isEmpty(); }));
    model.disappear();

    CameraCatalog reread(SpaceStore{store, kEditorSpace}, &snapshots);
    ASSERT_EQ(reread.cameras().size(), 1);
    const CameraRecord& record = reread.cameras().first();
    EXPECT_EQ(record.endpoint, device.url().toString());
    EXPECT_FALSE(record.endpoint.contains(u'@'));
    EXPECT_EQ(record.username, QStringLiteral("admin"));
    EXPECT_EQ(record.profileToken, QStringLiteral("profile_1"));
    EXPECT_EQ(record.name, QStringLiteral("Fake"));
    const QString id = nimbra::uuidText(record.id);
    EXPECT_EQ(id, id.toUpper());
    EXPECT_EQ(log.containing(QStringLiteral("Saved camera id=") + id + QStringLiteral(" kind=onvif")).size(), 1);
    EXPECT_TRUE(log.containing(QStringLiteral("secret")).isEmpty());
}

// What a person meets most against a real device: a refused login, in every shape devices answer
// one, and an address that answers something other than SOAP are said in their words, through the
// standard client. A camera that asks for Basic over plain HTTP refused nothing (nothing was sent),
// and one that is starting up is busy, not another kind of device: each says so in its details.
TEST_F(CameraEditorTest, ARefusedLoginAndANonONVIFAnswerAreSaidInAPersonsWords)
{
    const QString refused = QStringLiteral(
        "The camera refused this user name or password. Correct them and connect again; added as it is, the camera "
        "will not play.");
    const QString notONVIF = QStringLiteral(
        "This address did not answer as an ONVIF camera. Check it and connect again; added as it is, the camera will "
        "not play.");
    const QString other = QStringLiteral("The camera did not connect; the details say why. Connect again when it can answer.");
    enum class Outcome { refusal, notONVIF, unprotected, busy };
    struct Case {
        const char* name;
        QStringList device;
        QString path;
        Outcome outcome;
    };
    const QString service = QStringLiteral("/onvif/device_service");
    const auto refusal = [](const char* shape) { return QStringList{QStringLiteral("--refusal"), QString::fromLatin1(shape)}; };
    const std::vector<Case> cases = {
        {"fault NotAuthorized", {}, service, Outcome::refusal},
        {"fault Sender, reason Sender not Authorized, no subcode", refusal("sender"), service, Outcome::refusal},
        {"WS-Security FailedAuthentication", refusal("failed-authentication"), service, Outcome::refusal},
        {"WS-Security FailedCheck", refusal("failed-check"), service, Outcome::refusal},
        {"HTTP 401 without a challenge", refusal("401"), service, Outcome::refusal},
        {"HTTP 401 with an HTML page", {}, QStringLiteral("/html401") + service, Outcome::refusal},
        {"HTTP 401 asking for Basic over plain HTTP", {}, QStringLiteral("/basic") + service, Outcome::unprotected},
        {"HTTP 401 to the Digest answer", {}, QStringLiteral("/digest") + service, Outcome::refusal},
        {"HTTP 403", refusal("403"), service, Outcome::refusal},
        {"not SOAP", {}, QStringLiteral("/notxml") + service, Outcome::notONVIF},
        {"HTTP 404", {}, QStringLiteral("/notfound") + service, Outcome::notONVIF},
        {"a web page", {}, QStringLiteral("/webpage") + service, Outcome::notONVIF},
        {"HTTP 503 with a web page while starting up", {}, QStringLiteral("/busy503") + service, Outcome::busy},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        FakeOnvifDevice device(item.device);
        ASSERT_TRUE(device.isReady());
        const QString host = device.url().authority();
        CameraEditorModel::Inputs inputs;
        inputs.catalog = &catalog;
        inputs.onClose = [](bool) {};
        inputs.connections.onvifClient = [](QUrl endpoint, QString username, QString password) {
            OnvifClient::Options options;
            options.certificatePins = std::make_shared<OnvifCertificatePins>(nullptr);
            return std::make_shared<OnvifClient>(std::move(endpoint), std::move(username), std::move(password), options);
        };
        CameraEditorModel model(std::move(inputs));
        model.setFocusedField(CameraEditorModel::EditingField::endpoint);
        model.setEndpointDraft(device.url(item.path).toString());
        model.setFocusedField(std::nullopt);
        model.setUsername(QStringLiteral("admin"));
        model.setPassword(QStringLiteral("wrong"));
        model.connectONVIF();
        ASSERT_TRUE(waitUntil([&] { return !model.isConnectingONVIF(); }, 20000));
        switch (item.outcome) {
        case Outcome::refusal:
            EXPECT_EQ(model.onvifConnectionError(),
                      QStringLiteral("Authentication failed: The camera at %1 refused the user name or password.").arg(host));
            EXPECT_EQ(model.guidanceText(), refused);
            break;
        case Outcome::notONVIF:
            EXPECT_EQ(model.onvifConnectionError(), QStringLiteral("The address answered, but not as an ONVIF camera."));
            EXPECT_EQ(model.guidanceText(), notONVIF);
            break;
        case Outcome::unprotected:
            EXPECT_EQ(model.onvifConnectionError(),
                      QStringLiteral("The camera at %1 asks for its password unprotected (Basic login "
                                     "over plain HTTP), which Orlentis never sends. Use the camera's HTTPS address, or turn "
                                     "on Digest login in the camera's settings.")
                          .arg(host));
            EXPECT_EQ(model.guidanceText(), other);
            break;
        case Outcome::busy:
            EXPECT_EQ(model.onvifConnectionError(),
                      QStringLiteral("The camera at %1 is busy or still starting up: it answered 503 Service Unavailable.")
                          .arg(host));
            EXPECT_EQ(model.guidanceText(), other);
            break;
        }
        EXPECT_TRUE(model.onvifProfiles().isEmpty());
        model.disappear();
    }
}
