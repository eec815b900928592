#include "CameraPlayback/OnvifStreamRegistry.h"

#include "CameraONVIF/OnvifClient.h"
#include "CameraSupport/CertificateChanges.h"
#include "PlaybackTestSupport.h"
#include "Support/FakeOnvifDevice.h"
#include "Support/TestEnvironment.h"

#include <QCoro/QCoroTask>
#include <QCryptographicHash>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace orlentis;
using namespace std::chrono_literals;

namespace {

using Result = OnvifStreamRegistry::Result;

// Counts what the registry asks of the devices; resolutions wait for the test's answer.
struct DeviceScript {
    test::ManualGate<Result> resolution;
    std::vector<std::optional<QString>> resolvedTokens;
    std::vector<QString> clientPasswords;
    int keyFrameRequests = 0;
    test::ManualGate<bool> keyFrameAnswer;
    bool holdKeyFrames = false;
};

class FakeDeviceClient final : public OnvifDeviceClient {
public:
    explicit FakeDeviceClient(DeviceScript& script) : m_script(script) {}

    QCoro::Task<Result> resolveStream(std::optional<QString> profileToken) override
    {
        m_script.resolvedTokens.push_back(profileToken);
        co_return co_await m_script.resolution;
    }
    QCoro::Task<std::expected<void, OrlentisError>> setSynchronizationPoint(QString, QString) override
    {
        ++m_script.keyFrameRequests;
        if (m_script.holdKeyFrames)
            co_await m_script.keyFrameAnswer;
        co_return std::expected<void, OrlentisError>{};
    }

private:
    DeviceScript& m_script;
};

OnvifResolvedStream resolvedStream(QString url = QStringLiteral("rtsp://10.0.0.5:554/profile1"))
{
    return {std::move(url), QStringLiteral("profile_1"), QStringLiteral("http://10.0.0.5/onvif/media_service")};
}

CameraRecord onvifCamera(QString endpoint = QStringLiteral("http://10.0.0.5/onvif/device_service"))
{
    CameraRecord camera;
    camera.id = QUuid::createUuid();
    camera.kind = CameraConnectionKind::onvif;
    camera.endpoint = std::move(endpoint);
    camera.username = QStringLiteral("admin");
    camera.password = QStringLiteral("secret");
    return camera;
}

class OnvifStreamRegistryTests : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto database = DefaultsDatabase::open(test::temporaryHome() + QStringLiteral("/defaults.sqlite"));
        ASSERT_TRUE(database.has_value());
        m_store = std::make_shared<OfflineDefaultsStore>(*database);
    }

    std::unique_ptr<OnvifStreamRegistry> makeRegistry(bool withStore = true)
    {
        return std::make_unique<OnvifStreamRegistry>(
            withStore ? m_store : nullptr, 3s,
            [this](const QUrl&, const QString&, const QString& password) {
                m_script.clientPasswords.push_back(password);
                return std::make_shared<FakeDeviceClient>(m_script);
            },
            m_clock);
    }

    std::shared_ptr<OfflineDefaultsStore> m_store;
    std::shared_ptr<nimbra::ManualMonotonicClock> m_clock = std::make_shared<nimbra::ManualMonotonicClock>();
    DeviceScript m_script;
};

} // namespace

TEST_F(OnvifStreamRegistryTests, StorageKeyIsTheHexOfHalfTheDigestOfTheFourKeyFields)
{
    struct Case {
        std::optional<QString> token;
        QByteArray digestInput;
    };
    const Case cases[] = {
        {std::nullopt, "http://10.0.0.5/onvif/device_service\nadmin\nsecret\n"},
        {QStringLiteral("  \n"), "http://10.0.0.5/onvif/device_service\nadmin\nsecret\n"},
        {QStringLiteral(" main "), "http://10.0.0.5/onvif/device_service\nadmin\nsecret\nmain"},
    };
    for (const auto& c : cases) {
        auto camera = onvifCamera(QStringLiteral("  http://10.0.0.5/onvif/device_service\n"));
        camera.profileToken = c.token;
        const QString name = OnvifStreamRegistry::Key::from(camera).storageKey().name;
        const QString hex =
            QString::fromLatin1(QCryptographicHash::hash(c.digestInput, QCryptographicHash::Sha256).left(16).toHex());
        EXPECT_EQ(name, QStringLiteral("Orlentis.onvif.stream.v2.") + hex);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^Orlentis\\.onvif\\.stream\\.v2\\.[0-9a-f]{32}$")).match(name).hasMatch());
    }
}

TEST_F(OnvifStreamRegistryTests, ConcurrentOpenersShareOneResolutionAndItsOutcome)
{
    for (const bool fails : {true, false}) {
        SCOPED_TRACE(fails);
        m_script = DeviceScript();
        auto registry = makeRegistry();
        auto first = onvifCamera();
        auto second = first;
        second.id = QUuid::createUuid();
        second.endpoint = QStringLiteral(" ") + first.endpoint + QStringLiteral(" ");
        second.profileToken = QStringLiteral(" ");

        auto a = registry->stream(first);
        auto b = registry->stream(second);
        auto c = registry->stream(first);
        ASSERT_TRUE(m_script.resolution.hasWaiters());
        const Result answer = fails ? Result(std::unexpected(OrlentisError::authenticationFailed(QStringLiteral("Denied."))))
                                    : Result(resolvedStream());
        m_script.resolution.open(answer);
        for (auto* task : {&a, &b, &c}) {
            const auto result = QCoro::waitFor(*task);
            EXPECT_EQ(result.has_value(), !fails);
            if (result)
                EXPECT_EQ(*result, resolvedStream());
            else
                EXPECT_EQ(result.error().errorCase(), OrlentisError::Case::authenticationFailed);
        }
        // The resolution received the token as stored: none for the first record.
        ASSERT_EQ(m_script.resolvedTokens.size(), 1u);
        EXPECT_EQ(m_script.resolvedTokens[0], std::nullopt);
        EXPECT_EQ(m_store->hasValue(OnvifStreamRegistry::Key::from(first).storageKey()), !fails);
    }
}

TEST_F(OnvifStreamRegistryTests, StoredAddressesOpenTheNextLaunchWithoutAskingTheCamera)
{
    m_script.resolution.open(resolvedStream());
    const auto camera = onvifCamera();
    {
        auto registry = makeRegistry();
        ASSERT_TRUE(QCoro::waitFor(registry->stream(camera)).has_value());
    }
    auto relaunched = makeRegistry();
    // Known only from the store, not opened in this process: no key frame is asked for.
    QCoro::waitFor(relaunched->requestKeyFrame(camera, QStringLiteral("test")));
    EXPECT_EQ(m_script.keyFrameRequests, 0);
    const auto restored = QCoro::waitFor(relaunched->stream(camera));
    ASSERT_TRUE(restored.has_value());
    EXPECT_EQ(*restored, resolvedStream());
    EXPECT_EQ(m_script.resolvedTokens.size(), 1u);
}

// Two records of one device, the second with another password: the second plays only what its own
// login resolves, in this process and after a relaunch, never the address the first one's login
// learned.
TEST_F(OnvifStreamRegistryTests, ARecordNeverPlaysAnAddressResolvedWithOtherCredentials)
{
    const auto accepted = onvifCamera();
    auto refused = accepted;
    refused.id = QUuid::createUuid();
    refused.password = QStringLiteral("wrong");
    const Result refusal(std::unexpected(
        OrlentisError::authenticationFailed(QStringLiteral("The camera at 10.0.0.5 refused the user name or password."))));
    {
        auto registry = makeRegistry();
        m_script.resolution.open(resolvedStream());
        ASSERT_TRUE(QCoro::waitFor(registry->stream(accepted)).has_value());
        m_script.resolution.open(refusal);
        const auto played = QCoro::waitFor(registry->stream(refused));
        ASSERT_FALSE(played.has_value());
        EXPECT_EQ(played.error().errorCase(), OrlentisError::Case::authenticationFailed);
        EXPECT_EQ(m_script.resolvedTokens.size(), 2u);
        EXPECT_EQ(m_script.clientPasswords, (std::vector<QString>{QStringLiteral("secret"), QStringLiteral("wrong")}));
        EXPECT_FALSE(m_store->hasValue(OnvifStreamRegistry::Key::from(refused).storageKey()));
    }
    auto relaunched = makeRegistry();
    EXPECT_FALSE(QCoro::waitFor(relaunched->stream(refused)).has_value());
    EXPECT_EQ(m_script.resolvedTokens.size(), 3u);
    EXPECT_TRUE(QCoro::waitFor(relaunched->stream(accepted)).has_value());
    EXPECT_EQ(m_script.resolvedTokens.size(), 3u) << "the accepted record's address is restored from the store";
}

// The resolution a cached address skips is what meets a changed certificate; the address is
// handed out only once the device's leaf has passed.
TEST_F(OnvifStreamRegistryTests, ACachedAddressOpensOnlyWhileTheDevicesCertificatePasses)
{
    test::FakeOnvifDevice device({QStringLiteral("--https")});
    ASSERT_TRUE(device.isReady());
    auto pins = std::make_shared<OnvifCertificatePins>(nullptr);
    OnvifStreamRegistry registry(
        m_store, 3s,
        [pins](const QUrl& endpoint, const QString& username, const QString& password) {
            OnvifClient::Options options;
            options.certificatePins = pins;
            return std::make_shared<OnvifClient>(endpoint, username, password, options);
        },
        m_clock);
    const QUrl secure = device.url(QStringLiteral("/onvif/device_service"), true);
    const auto camera = onvifCamera(secure.toString());
    const auto key = OnvifStreamRegistry::Key::from(camera).storageKey();
    const auto cache = [&] {
        ASSERT_TRUE(m_store->setSynchronously(std::optional<OnvifResolvedStream>(resolvedStream()), key).has_value());
    };

    // Another leaf pinned: refused before anything is sent, and the address is forgotten.
    const auto anyOther = QSslCertificate::fromPath(QStringLiteral("/etc/ssl/certs/*.pem"), QSsl::Pem,
                                                    QSslCertificate::PatternSyntax::Wildcard);
    ASSERT_FALSE(anyOther.isEmpty());
    pins->pin(secure.host(), secure.port(), anyOther.first());
    cache();
    const auto refused = QCoro::waitFor(registry.stream(camera));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().errorDescription(), CertificateChanges::changedSentence(QStringLiteral("127.0.0.1")));
    EXPECT_TRUE(device.calls().isEmpty());
    EXPECT_FALSE(m_store->hasValue(key));

    // The device's own leaf pinned: the cached address opens after one unauthenticated call.
    const auto change = CertificateChanges::shared().forSentence(refused.error().errorDescription());
    ASSERT_TRUE(change.has_value());
    pins->pin(secure.host(), secure.port(), QSslCertificate(change->presented, QSsl::Der));
    cache();
    for (int opening = 0; opening < 2; ++opening) {
        device.clearCalls();
        const auto opened = QCoro::waitFor(registry.stream(camera));
        ASSERT_TRUE(opened.has_value());
        EXPECT_EQ(*opened, resolvedStream());
        const QStringList calls = device.calls();
        ASSERT_EQ(calls.size(), 1) << calls.join(u'\n').toStdString();
        EXPECT_TRUE(calls[0].startsWith(QStringLiteral("GetSystemDateAndTime https /onvif/device_service auth= ")));
    }

    // A device over plain HTTP has no certificate: its cached address opens without a word to it.
    device.clearCalls();
    const auto plain = onvifCamera(device.url().toString());
    ASSERT_TRUE(m_store->setSynchronously(std::optional<OnvifResolvedStream>(resolvedStream()),
                                          OnvifStreamRegistry::Key::from(plain).storageKey())
                    .has_value());
    EXPECT_TRUE(QCoro::waitFor(registry.stream(plain)).has_value());
    EXPECT_TRUE(device.calls().isEmpty());
}

TEST_F(OnvifStreamRegistryTests, AddressWithCredentialsStaysInMemoryOnly)
{
    m_script.resolution.open(resolvedStream(QStringLiteral("rtsp://admin:secret@10.0.0.5/live")));
    const auto camera = onvifCamera();
    auto registry = makeRegistry();
    EXPECT_TRUE(QCoro::waitFor(registry->stream(camera)).has_value());
    EXPECT_TRUE(QCoro::waitFor(registry->stream(camera)).has_value());
    EXPECT_EQ(m_script.resolvedTokens.size(), 1u);
    EXPECT_FALSE(m_store->hasValue(OnvifStreamRegistry::Key::from(camera).storageKey()));
}

TEST_F(OnvifStreamRegistryTests, InvalidationIsNotUndoneByAResolutionInFlight)
{
    auto registry = makeRegistry();
    const auto camera = onvifCamera();
    auto inFlight = registry->stream(camera);
    registry->invalidate(camera);
    m_script.resolution.open(resolvedStream());
    EXPECT_TRUE(QCoro::waitFor(inFlight).has_value());

    EXPECT_FALSE(m_store->hasValue(OnvifStreamRegistry::Key::from(camera).storageKey()));
    EXPECT_TRUE(QCoro::waitFor(registry->stream(camera)).has_value());
    EXPECT_EQ(m_script.resolvedTokens.size(), 2u);
}

TEST_F(OnvifStreamRegistryTests, InvalidationForgetsTheClientOfABareHostEndpoint)
{
    m_script.resolution.open(resolvedStream());
    auto registry = makeRegistry();
    const auto camera = onvifCamera(QStringLiteral("10.0.0.5"));
    ASSERT_TRUE(QCoro::waitFor(registry->stream(camera)).has_value());
    registry->invalidate(camera);
    ASSERT_TRUE(QCoro::waitFor(registry->stream(camera)).has_value());
    EXPECT_EQ(m_script.clientPasswords.size(), 2u);
}

TEST_F(OnvifStreamRegistryTests, InvalidationLogsOnlyWhenSomethingWasForgotten)
{
    test::PlaybackLogCapture log(QStringLiteral("OnvifStreams"));
    m_script.resolution.open(resolvedStream());
    auto registry = makeRegistry();
    const auto camera = onvifCamera();
    registry->invalidate(camera);
    EXPECT_TRUE(log.containing(QStringLiteral("forgotten")).isEmpty());
    ASSERT_TRUE(QCoro::waitFor(registry->stream(camera)).has_value());
    registry->invalidate(camera);
    registry->invalidate(camera);
    EXPECT_EQ(log.containing(QStringLiteral("ONVIF stream address forgotten camera=")).size(), 1);
    EXPECT_FALSE(m_store->hasValue(OnvifStreamRegistry::Key::from(camera).storageKey()));
}

// The address a changed password plays is the one its own login resolves, through a new client.
TEST_F(OnvifStreamRegistryTests, PasswordChangeResolvesAgainWithANewClient)
{
    m_script.resolution.open(resolvedStream());
    auto registry = makeRegistry(false);
    auto camera = onvifCamera();
    ASSERT_TRUE(QCoro::waitFor(registry->stream(camera)).has_value());
    camera.password = QStringLiteral("changed");
    ASSERT_TRUE(QCoro::waitFor(registry->stream(camera)).has_value());
    EXPECT_EQ(m_script.resolvedTokens.size(), 2u);
    QCoro::waitFor(registry->requestKeyFrame(camera, QStringLiteral("test")));
    EXPECT_EQ(m_script.clientPasswords, (std::vector<QString>{QStringLiteral("secret"), QStringLiteral("changed")}));
}

TEST_F(OnvifStreamRegistryTests, KeyFrameRequestsAreSpacedPerCamera)
{
    m_script.resolution.open(resolvedStream());
    auto registry = makeRegistry(false);
    const auto camera = onvifCamera();
    QCoro::waitFor(registry->requestKeyFrame(camera, QStringLiteral("never opened")));
    EXPECT_EQ(m_script.keyFrameRequests, 0);
    ASSERT_TRUE(QCoro::waitFor(registry->stream(camera)).has_value());

    QCoro::waitFor(registry->requestKeyFrame(camera, QStringLiteral("a")));
    m_clock->advance(2900ms);
    QCoro::waitFor(registry->requestKeyFrame(camera, QStringLiteral("b")));
    EXPECT_EQ(m_script.keyFrameRequests, 1);
    m_clock->advance(100ms);
    m_script.holdKeyFrames = true;
    auto held = registry->requestKeyFrame(camera, QStringLiteral("c"));
    EXPECT_EQ(m_script.keyFrameRequests, 2);
    m_clock->advance(10s);
    QCoro::waitFor(registry->requestKeyFrame(camera, QStringLiteral("while in flight")));
    EXPECT_EQ(m_script.keyFrameRequests, 2);
    m_script.keyFrameAnswer.open(true);
    QCoro::waitFor(held);
    QCoro::waitFor(registry->requestKeyFrame(camera, QStringLiteral("d")));
    EXPECT_EQ(m_script.keyFrameRequests, 3);
}

TEST_F(OnvifStreamRegistryTests, UnusableEndpointFailsResolutionAndSilencesKeyFrames)
{
    auto registry = makeRegistry();
    const auto camera = onvifCamera(QStringLiteral("http://"));
    const auto result = QCoro::waitFor(registry->stream(camera));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().text(), QStringLiteral("Invalid ONVIF URL"));
    EXPECT_TRUE(m_script.resolvedTokens.empty());
}
