#include "CameraLANSync/LANSync.h"
#include "CameraLANSync/LANSyncFrameReader.h"
#include "CameraLANSync/LANSyncKeyAgreement.h"
#include "CameraLANSync/LANSyncWire.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace orlentis;
using namespace orlentis::LANSyncWire;

namespace {

const LANSyncError kHello = LANSyncError::malformed(QStringLiteral("Hello"));

QByteArray json(const char* text)
{
    return QByteArray(text);
}

} // namespace

TEST(LANSyncWire, ErrorTextsAndDeviceKinds)
{
    EXPECT_EQ(LANSyncError::cancelled().errorDescription(), QStringLiteral("Cancelled."));
    EXPECT_EQ(LANSyncError::connectionFailed(QStringLiteral("Connection refused")).errorDescription(),
              QStringLiteral("The connection failed: Connection refused"));
    EXPECT_EQ(LANSyncError::malformed(QStringLiteral("sealed frame")).errorDescription(),
              QStringLiteral("The other device sent something unexpected (sealed frame)."));

    const struct {
        const char* model;
        const char* platform;
        const char* kind;
        const char* symbol;
    } cases[] = {
        {"MacBookPro18,3", "", "Mac", "computer"},
        {"", "macOS", "Mac", "computer"},
        {"iPad13,1", "iPadOS", "iPad", "input-tablet"},
        {"", "iOS", "Device", "video-display"},
        {"Watch6,1", "watchOS", "Watch6,1", "video-display"},
        {"AppleTV14,1", "", "Apple TV", "video-display"},
        {"", "visionOS", "Apple Vision Pro", "video-display"},
        {"mac14,2", "", "mac14,2", "video-display"},
        {"ThinkPad X1 Carbon", "Linux", "ThinkPad X1 Carbon", "video-display"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LANSyncDevice::kind(QString::fromUtf8(c.model), QString::fromUtf8(c.platform)), QString::fromUtf8(c.kind));
        EXPECT_EQ(LANSyncDevice::symbol(QString::fromUtf8(c.model), QString::fromUtf8(c.platform)),
                  QString::fromUtf8(c.symbol));
    }
}

TEST(LANSyncWire, HelloDecodesStrictly)
{
    const char* device = R"("device":{"id":"a1","name":"Desk","model":"m","platform":"Linux","appVersion":"1.0"})";
    const auto hello = Hello::decode(QByteArray(R"({"protocolVersion":2,"extra":[1],)") + device
                                     + R"(,"keyCommitment":"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8="})");
    ASSERT_TRUE(hello.has_value());
    EXPECT_EQ(hello->protocolVersion, 2);
    EXPECT_EQ(hello->device.name, QStringLiteral("Desk"));
    EXPECT_EQ(hello->keyCommitment->size(), 32);
    EXPECT_FALSE(hello->publicKey);

    // Round trip.
    Hello ours{2, hello->device, QByteArray(32, 'k'), std::nullopt};
    const auto back = Hello::decode(ours.encode());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->publicKey, QByteArray(32, 'k'));
    EXPECT_EQ(back->device, ours.device);

    const QByteArray bad[] = {
        json("not json"),
        json(R"({"protocolVersion":2})"),
        json(R"({"protocolVersion":"2","device":{"id":"a","name":"b","model":"c","platform":"d","appVersion":"e"}})"),
        json(R"({"protocolVersion":2,"device":{"id":"a","name":"b","model":"c","platform":"d"}})"), // no appVersion
        json(R"({"protocolVersion":2.5,"device":{"id":"a","name":"b","model":"c","platform":"d","appVersion":"e"}})"),
        json(R"({"protocolVersion":2,"device":{"id":"a","name":"b","model":"c","platform":"d","appVersion":"e"},"publicKey":"***"})"),
        json(R"({"protocolVersion":2,"device":{"id":"a","name":"b","model":"c","platform":"d","appVersion":"e"},"publicKey":"AAE"})"),
        json("[]"),
    };
    for (const QByteArray& bytes : bad)
        EXPECT_EQ(Hello::decode(bytes).error(), kHello) << bytes.constData();

    // A name or model of 12,005 characters reaches the offer cut to what one line shows.
    const QByteArray longName(12'005, 'n');
    const auto flooded = Hello::decode(R"({"protocolVersion":2,"device":{"id":"a","name":")" + longName + R"(","model":")"
                                       + longName + R"(","platform":"d","appVersion":"e"}})");
    ASSERT_TRUE(flooded.has_value());
    EXPECT_EQ(flooded->device.name, QString(LANSyncDevice::kMaxShownLength, u'n'));
    EXPECT_EQ(flooded->device.model, QString(LANSyncDevice::kMaxShownLength, u'n'));
}

TEST(LANSyncWire, ResultOutcomesAndMessage)
{
    EXPECT_EQ(Result::decode(json(R"({"outcome":"busy"})")), (Result{LANSyncOutcome::busy, std::nullopt}));
    EXPECT_EQ(Result::decode(json(R"({"outcome":"declined","message":null})")), (Result{LANSyncOutcome::declined, std::nullopt}));
    EXPECT_EQ(Result::decode(json(R"({"outcome":"failed","message":"x"})")), (Result{LANSyncOutcome::failed, QStringLiteral("x")}));
    EXPECT_EQ(Result::decode(json(R"({"outcome":"Accepted"})")).error(), LANSyncError::malformed(QStringLiteral("Result")));
    EXPECT_EQ(Result::decode(json(R"({"message":"x"})")).error(), LANSyncError::malformed(QStringLiteral("Result")));
    EXPECT_FALSE((Result{LANSyncOutcome::accepted, std::nullopt}.encode().contains("message")));
    EXPECT_TRUE(Ready::decode(Ready{}.encode()).has_value());
    EXPECT_FALSE(Ready::decode(json(R"({"ready":1})")).has_value());
}

TEST(LANSyncWire, CapturedAtIsIsoTextInWholeSeconds)
{
    const nimbra::Date date = nimbra::Date::fromSecondsSince1970(1714566605.75); // 2024-05-01T12:30:05.75Z
    EXPECT_EQ(isoDateText(date), QStringLiteral("2024-05-01T12:30:05Z"));
    EXPECT_EQ(isoDate(u"2024-05-01T12:30:05Z"), nimbra::Date::fromSecondsSince1970(1714566605));
    EXPECT_EQ(isoDate(u"2000-02-29T00:00:00Z"), nimbra::Date::fromSecondsSince1970(951782400));
    EXPECT_EQ(isoDateText(nimbra::Date::fromSecondsSince1970(-1)), QStringLiteral("1969-12-31T23:59:59Z"));
    for (const char16_t* text : {u"2024-05-01T12:30:05.5Z", u"2024-05-01T12:30:05+00:00", u"2024-05-01T12:30:05",
                                 u"2024-05-01", u"2023-02-29T00:00:00Z", u"2024-13-01T00:00:00Z", u"2024-05-01T24:00:00Z",
                                 u"2024-05-01 12:30:05Z", u" 2024-05-01T12:30:05Z", u"2024-04-31T00:00:00Z"})
        EXPECT_FALSE(isoDate(text)) << QString::fromUtf16(text).toStdString();

    SpaceConfigurationSnapshot snapshot;
    snapshot.spaceName = QStringLiteral("Home");
    snapshot.capturedAt = date;
    snapshot.entries = {{QStringLiteral("cameras"), QByteArray("[]")}, {QStringLiteral("x.y"), QByteArray("\x00\xff", 2)}};
    const QByteArray bytes = Offer{snapshot}.encode();
    EXPECT_TRUE(bytes.contains(R"("capturedAt":"2024-05-01T12:30:05Z")"));
    const auto offer = Offer::decode(bytes);
    ASSERT_TRUE(offer.has_value());
    snapshot.capturedAt = nimbra::Date::fromSecondsSince1970(1714566605);
    EXPECT_EQ(offer->snapshot, snapshot);

    QByteArray numeric = bytes;
    numeric.replace(R"("2024-05-01T12:30:05Z")", "736295405");
    EXPECT_EQ(Offer::decode(numeric).error(), LANSyncError::malformed(QStringLiteral("Offer")));
}

TEST(LANSyncFrameReader, FramesAndLimits)
{
    EXPECT_EQ(LANSyncFrameReader::frame({}).value(), QByteArray(4, '\0'));
    const QByteArray largest(LANSync::maximumFrameBytes, 'x');
    EXPECT_EQ(LANSyncFrameReader::frame(largest).value().size(), LANSync::maximumFrameBytes + 4);
    const QByteArray tooLarge(LANSync::maximumFrameBytes + 1, 'x');
    EXPECT_EQ(LANSyncFrameReader::frame(tooLarge).error(), LANSyncError::frameTooLarge(25'165'825));

    // One byte at a time, with the next frame's bytes behind it.
    const QByteArray stream = QByteArray::fromHex("00000003") + "abc" + QByteArray::fromHex("00000000");
    LANSyncFrameReader reader(3);
    qsizetype offset = 0;
    while (!reader.isComplete())
        offset += reader.feed(QByteArrayView(stream).sliced(offset, 1));
    EXPECT_EQ(offset, 7);
    EXPECT_EQ(reader.takePayload(), QByteArray("abc"));

    LANSyncFrameReader empty(0);
    EXPECT_EQ(empty.feed(QByteArrayView(stream).sliced(7)), 4);
    EXPECT_TRUE(empty.isComplete());

    LANSyncFrameReader limited(2);
    EXPECT_EQ(limited.feed(stream), 4);
    EXPECT_EQ(limited.error(), LANSyncError::frameTooLarge(3));
    EXPECT_EQ(limited.feed("more"), 0);

    // A header announcing 24 MiB reserves nothing until the bytes come.
    LANSyncFrameReader big(LANSync::maximumFrameBytes);
    big.feed(QByteArray::fromHex("01800000") + "x");
    EXPECT_EQ(big.missing(), LANSync::maximumFrameBytes - 1);
    EXPECT_LT(big.takePayload().capacity(), 1024);
}

TEST(LANSyncCipher, KnownAnswerAndCode)
{
    const auto alice = LANSyncKeyAgreement::fromPrivateKey(
        QByteArray::fromHex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a"));
    const auto bob = LANSyncKeyAgreement::fromPrivateKey(
        QByteArray::fromHex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb"));
    ASSERT_TRUE(alice && bob);
    EXPECT_EQ(alice->publicKeyData().toHex(), "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
    const auto shared = alice->sharedSecret(bob->publicKeyData());
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->toHex(), "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");
    const QByteArray transcript = LANSyncSessionCipher::transcript(bob->publicKeyData(), alice->publicKeyData());
    EXPECT_EQ(transcript, alice->publicKeyData() + bob->publicKeyData());
    EXPECT_EQ(LANSyncSessionCipher::deriveKey(*shared, transcript)->toHex(),
              "67722208fc0e35b63b98d2b60f40eb06f3fea77f0aab9719823b280ef85e8716");
    EXPECT_EQ(LANSyncSessionCipher::makeVerificationCode(transcript), QStringLiteral("352 341"));

    // Both sides agree whoever sends; the Hellos change the key but not the code.
    const auto a = alice->sessionCipher(bob->publicKeyData(), "hello-s", "hello-r");
    const auto b = bob->sessionCipher(alice->publicKeyData(), "hello-s", "hello-r");
    const auto edited = bob->sessionCipher(alice->publicKeyData(), "hello-S", "hello-r");
    ASSERT_TRUE(a && b && edited);
    EXPECT_EQ(a->key(), b->key());
    EXPECT_EQ(a->verificationCode(), QStringLiteral("352 341"));
    EXPECT_NE(edited->key(), a->key());
    EXPECT_EQ(edited->verificationCode(), a->verificationCode());

    // Unsigned order, decided by the first differing byte.
    QByteArray low(32, '\x7f'), high(32, '\x7f');
    high[0] = '\x80';
    EXPECT_EQ(LANSyncSessionCipher::transcript(high, low), low + high);
    QByteArray lastLow(32, 'a'), lastHigh(32, 'a');
    lastHigh[31] = 'b';
    EXPECT_EQ(LANSyncSessionCipher::transcript(lastHigh, lastLow), lastLow + lastHigh);

    const QRegularExpression shape(QStringLiteral("^\\d{3} \\d{3}$"));
    for (int i = 0; i < 50; ++i)
        EXPECT_TRUE(shape.match(LANSyncSessionCipher::makeVerificationCode(QByteArray(64, char(i)))).hasMatch());
}

TEST(LANSyncCipher, BadKeysAndSealedFrames)
{
    const auto ours = LANSyncKeyAgreement::create();
    const auto theirs = LANSyncKeyAgreement::create();
    ASSERT_TRUE(ours && theirs);
    const LANSyncError badKey = LANSyncError::malformed(QStringLiteral("public key"));
    EXPECT_EQ(ours->sessionCipher(QByteArray(31, 'k'), {}, {}).error(), badKey);
    EXPECT_EQ(ours->sessionCipher(QByteArray(33, 'k'), {}, {}).error(), badKey);
    // All zeros and other points of small order give an all-zero secret.
    EXPECT_EQ(ours->sessionCipher(QByteArray(32, '\0'), {}, {}).error(), badKey);
    QByteArray one(32, '\0');
    one[0] = 1;
    EXPECT_EQ(ours->sessionCipher(one, {}, {}).error(), badKey);
    EXPECT_EQ(LANSyncKeyAgreement::commitment(ours->publicKeyData()).size(), 32);

    const auto cipher = ours->sessionCipher(theirs->publicKeyData(), "s", "r");
    const auto other = theirs->sessionCipher(ours->publicKeyData(), "s", "r");
    const auto stranger = LANSyncKeyAgreement::create()->sessionCipher(theirs->publicKeyData(), "s", "r");
    ASSERT_TRUE(cipher && other && stranger);
    const LANSyncError badSeal = LANSyncError::malformed(QStringLiteral("sealed frame"));

    const QByteArray empty = cipher->seal({}).value();
    EXPECT_EQ(empty.size(), 28);
    EXPECT_EQ(other->open(empty).value(), QByteArray());
    const QByteArray first = cipher->seal("configuration").value();
    const QByteArray second = cipher->seal("configuration").value();
    EXPECT_NE(first, second);
    EXPECT_EQ(other->open(first).value(), QByteArray("configuration"));
    EXPECT_EQ(other->open(second).value(), QByteArray("configuration"));

    EXPECT_EQ(other->open(QByteArray(27, 'x')).error(), badSeal);
    for (qsizetype bit = 0; bit < first.size() * 8; bit += 13) {
        QByteArray flipped = first;
        flipped[bit / 8] = char(flipped[bit / 8] ^ (1 << (bit % 8)));
        EXPECT_EQ(other->open(flipped).error(), badSeal);
    }
    EXPECT_EQ(other->open(first.chopped(1)).error(), badSeal);
    EXPECT_EQ(stranger->open(first).error(), badSeal);
}
