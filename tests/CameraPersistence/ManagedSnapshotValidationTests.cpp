#include "CameraPersistence/ManagedSnapshotValidation.h"

#include "ManagedTestSupport.h"

#include <QCryptographicHash>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace orlentis;
using namespace orlentis::test;

namespace {

QString refusal(const QByteArray& bytes)
{
    auto result = ManagedSnapshotValidation::snapshot(bytes);
    return result ? QString() : result.error().errorDescription();
}

QByteArray withCameras(const QJsonArray& cameras, QList<std::pair<QString, QByteArray>> more = {})
{
    more.prepend({"camera.records.v1", json(cameras)});
    return document(more);
}

TEST(ManagedSnapshotValidation, DocumentChecksRunInOrderWithTheirSentences)
{
    const QByteArray entry = R"({"key":"camera.records.v1","data":"W10="})";
    const struct {
        QByteArray bytes;
        const char* sentence;
    } cases[] = {
        {"[]", "The configuration document is malformed."},
        {"not json", "The configuration document is malformed."},
        {R"({"formatVersion":1,"schemaVersion":2,"spaceName":"H","capturedAt":0,"entries":[],"extra":1})",
         "The configuration document is not a space snapshot."},
        {R"({"formatVersion":1,"schemaVersion":2,"spaceName":"H","capturedAt":0})",
         "The configuration document is malformed."},
        {R"({"formatVersion":1,"schemaVersion":2,"spaceName":"H","capturedAt":0,"entries":["x"]})",
         "The configuration document is malformed."},
        {R"({"formatVersion":1,"schemaVersion":2,"spaceName":"H","capturedAt":0,"entries":[{"key":"a","data":"","x":1}]})",
         "The configuration document is not a space snapshot."},
        // Qt keeps only the last of repeated members; such a document is refused.
        {R"({"formatVersion":2,"formatVersion":1,"schemaVersion":2,"spaceName":"H","capturedAt":0,"entries":[]})",
         "The configuration document is malformed."},
        {R"({"formatVersion":2,"schemaVersion":2,"spaceName":"H","capturedAt":0,"entries":[]})",
         "The configuration was written by a newer or unsupported version of Orlentis."},
        {R"({"formatVersion":1,"schemaVersion":3,"spaceName":"H","capturedAt":0,"entries":[]})",
         "The configuration was written by a newer or unsupported version of Orlentis."},
        {document({{"camera.videoSizes.v1", "[]"}}), "The configuration key camera.videoSizes.v1 is not supported."},
        {document({{"Orlentis.camera.records.v1", "[]"}}),
         "The configuration key Orlentis.camera.records.v1 is not supported."},
        {document({{"", "[]"}}), "The configuration contains an empty key."},
        {document({{"camera.records.v1\n", "[]"}}), "The configuration contains a key with a control character."},
        {document({{QString::fromUtf8("camera\u200B.records.v1"), "[]"}}),
         "The configuration contains a key with a control character."},
        {document({{"camera.records.v1", "[]"}, {"camera.records.v1", "[ ]"}}),
         "The configuration contains the key camera.records.v1 more than once."},
        {document({{"camera.records.v1", "{}"}}), "The configuration key camera.records.v1 could not be read."},
        {document({{"camera.records.v1", R"([{"id":"x"}])"}}),
         "The configuration key camera.records.v1 could not be read."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(refusal(c.bytes).toStdString(), std::string(c.sentence)) << c.bytes.left(120).toStdString();
    Q_UNUSED(entry);
    EXPECT_EQ(refusal(document({})), QString());
    EXPECT_EQ(refusal(standardDocument()), QString());
}

TEST(ManagedSnapshotValidation, SizeAndDepthLimitsAreInclusive)
{
    QByteArray atLimit(ManagedConfigurationLimits::maximumWireBytes, ' ');
    EXPECT_EQ(refusal(atLimit), QStringLiteral("The configuration document is malformed."));
    atLimit.append(' ');
    EXPECT_EQ(refusal(atLimit), QStringLiteral("The configuration is larger than the download limit."));

    const auto nested = [](int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); };
    EXPECT_FALSE(ManagedSnapshotValidation::exceedsJSONDepth(nested(64), 64));
    EXPECT_TRUE(ManagedSnapshotValidation::exceedsJSONDepth(nested(65), 64));
    EXPECT_EQ(refusal(nested(65)), QStringLiteral("The configuration is nested too deeply."));
    // Brackets inside strings, also after an escaped quote, and stray closers do not count.
    const QByteArray strings = "]]]" + QByteArray(64, '[') + "\"[[{\\\"[[\"" + QByteArray(64, ']');
    EXPECT_FALSE(ManagedSnapshotValidation::exceedsJSONDepth(strings, 64));

    // One entry at the decoded limit passes the size step; two together exceed it.
    const QByteArray big = "[" + QByteArray(ManagedConfigurationLimits::maximumDecodedEntryBytes - 2, ' ') + "]";
    EXPECT_EQ(refusal(document({{"camera.records.v1", big}})), QString());
    EXPECT_EQ(refusal(document({{"camera.records.v1", big}, {"camera.groups.v1", "[]"}})),
              QStringLiteral("The configuration is larger than the decoded entry limit."));
    EXPECT_EQ(refusal(document({{"camera.records.v1", nested(65)}})),
              QStringLiteral("The configuration is nested too deeply."));
}

TEST(ManagedSnapshotValidation, RecordChecksGiveTheFirstFailure)
{
    QJsonArray tooMany;
    for (int i = 0; i < 10'001; ++i)
        tooMany.append(rtspCamera(QUuid::createUuid().toString(QUuid::WithoutBraces), "http://bad"));
    const QJsonObject protectCamera{{"id", kCameraB}, {"name", "P"}, {"kind", "uniFiProtect"}, {"endpoint", "x"}};
    const auto system = [](const QString& host, int port, const QString& user) {
        return QJsonObject{{"id", "44444444-4444-4444-8444-444444444444"}, {"name", "S"}, {"host", host},
                           {"port", port}, {"username", user}, {"password", "pw"}, {"createdAt", 0}, {"updatedAt", 0}};
    };
    const auto folders = [](const QJsonArray& list, const QJsonArray& cameras = {}) {
        return json(QJsonObject{{"folders", list}, {"cameras", cameras}, {"groups", QJsonArray()}});
    };
    const QString f1 = "55555555-5555-4555-8555-111111111111", f2 = "55555555-5555-4555-8555-222222222222";
    const struct {
        QByteArray bytes;
        const char* sentence;
    } cases[] = {
        {withCameras(tooMany), "The configuration has too many camera records."},
        {withCameras({rtspCamera(kCameraA), rtspCamera(kCameraA)}),
         "The configuration contains more than one camera with the same id."},
        {withCameras({rtspCamera(kCameraA)},
                     {{"camera.groups.v1", json(QJsonArray{group(kGroupA, "A", {kCameraA}, kCameraB), group(kGroupB, "B", {kCameraA}, kCameraB)})}}),
         "The configuration contains more than one group entry with the same id."},
        {withCameras({rtspCamera(kCameraA)}, {{"camera.groups.v1", json(QJsonArray{group(kGroupA, "A", {kCameraB})})}}),
         "The configuration has a group reference that does not resolve."},
        {withCameras({rtspCamera(kCameraA)},
                     {{"library.folders.v1", folders({QJsonObject{{"id", f1}, {"name", "a"}, {"kind", "cameras"}, {"parentID", f2}},
                                                      QJsonObject{{"id", f2}, {"name", "b"}, {"kind", "cameras"}, {"parentID", f1}}})}}),
         "The configuration has a cycle in its folders."},
        {withCameras({rtspCamera(kCameraA)},
                     {{"library.folders.v1", folders({QJsonObject{{"id", f1}, {"name", "a"}, {"kind", "groups"}}},
                                                     QJsonArray{kCameraA, f1})}}),
         "The configuration has a folder reference that does not resolve."},
        {withCameras({rtspCamera(kCameraA), protectCamera}),
         "The configuration has a UniFi Protect system reference that does not resolve."},
        {withCameras({rtspCamera(kCameraA)},
                     {{"automation.config.v1",
                       json(QJsonObject{{"rules", QJsonArray{QJsonObject{{"id", f1}, {"cameraID", kCameraB}}}}})}}),
         "The configuration has a automation reference that does not resolve."},
        {withCameras({rtspCamera(kCameraA)},
                     {{"camera.groups.v1", json(QJsonArray{group(kGroupA, "Lobby ", {}), group(kGroupB, "LOBBY", {}),
                                                           group(QUuid::createUuid().toString(QUuid::WithoutBraces), " ", {})})}}),
         "The configuration has an empty group name."},
        {withCameras({rtspCamera(kCameraA)},
                     {{"camera.groups.v1", json(QJsonArray{group(kGroupA, "Lobby ", {}), group(kGroupB, "LOBBY", {})})}}),
         "Group names \"Lobby \" and \"LOBBY\" are the same after normalization."},
        {withCameras({rtspCamera(kCameraA)}, {{"unifi.protect.systems.v1", json(QJsonArray{system("nvr.test", 0, "u")})}}),
         "The configuration has an invalid endpoint: the UniFi Protect system \"S\" has the port 0; it needs 1 to 65535."},
        {withCameras({rtspCamera(kCameraA)}, {{"unifi.protect.systems.v1", json(QJsonArray{system("a/b", 443, "u")})}}),
         "The configuration has an invalid endpoint: the UniFi Protect system \"S\" has a host that is not a name or "
         "address alone."},
        {withCameras({rtspCamera(kCameraA)}, {{"unifi.protect.systems.v1", json(QJsonArray{system("nvr.test", 443, " ")})}}),
         "The configuration has an invalid credential: the UniFi Protect system \"S\" has neither an API key nor a user "
         "name."},
        {withCameras({rtspCamera(kCameraA, "http://127.0.0.1/x")}),
         "The configuration has an invalid endpoint: the RTSP camera \"Camera 11\" has an address with the scheme "
         "\"http\"; it needs rtsp or rtsps."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(refusal(c.bytes).toStdString(), std::string(c.sentence));

    // Addresses that pass: a bare RTSP address takes the default scheme, a capital scheme is fine,
    // names differing only by an accent are different groups.
    EXPECT_EQ(refusal(withCameras({rtspCamera(kCameraA, "127.0.0.1:554/stream"), rtspCamera(kCameraB, "RTSPS://cam/x")},
                                  {{"camera.groups.v1", json(QJsonArray{group(kGroupA, "Cafe", {}),
                                                                       group(kGroupB, QString::fromUtf8("Café"), {})})}})),
              QString());
}

// Among many records, the refusal names the one that is wrong and what is wrong with it, without
// quoting an address, whose user, path or query may be a secret.
TEST(ManagedSnapshotValidation, EndpointRefusalsNameTheRecordAndWhatIsWrong)
{
    const auto camera = [](const char* kind, const char* name, const QJsonObject& extra = {}) {
        QJsonObject record{{"id", kCameraB}, {"name", name}, {"kind", kind}, {"endpoint", ""}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            record.insert(it.key(), it.value());
        return record;
    };
    const QJsonObject organization{{"id", "66666666-6666-4666-8666-666666666666"}, {"name", "West"}, {"apiKey", " "},
                                   {"createdAt", 0}, {"updatedAt", 0}};
    const QString prefix = QStringLiteral("The configuration has an invalid endpoint: ");
    const struct {
        QByteArray bytes;
        QString sentence;
    } cases[] = {
        {withCameras({rtspCamera(kCameraA), camera("onvif", "Dock", {{"endpoint", "rtsp://u:s3cret@10.0.0.9/live"}})}),
         prefix + "the ONVIF camera \"Dock\" has an address with the scheme \"rtsp\"; it needs http or https."},
        {withCameras({rtspCamera(kCameraA), camera("rtsp", "Gate", {{"endpoint", "  "}})}),
         prefix + "the RTSP camera \"Gate\" has no address."},
        {withCameras({rtspCamera(kCameraA), camera("rtsp", "Yard", {{"endpoint", "rtsp:///s3cret"}})}),
         prefix + "the RTSP camera \"Yard\" has an address without a host."},
        {withCameras({rtspCamera(kCameraA), camera("rtsp", "Hall", {{"endpoint", "rtsp://10.0.0.2/a b"}})}),
         prefix + "the RTSP camera \"Hall\" has an address that cannot be read as one."},
        {withCameras({rtspCamera(kCameraA), camera("attached", "Desk")}),
         prefix + "the attached camera \"Desk\" names no computer and capture device."},
        {withCameras({rtspCamera(kCameraA), camera("rtsp", "Line\nBreak\u202E", {{"endpoint", "http://x"}})}),
         prefix + "the RTSP camera \"Line\\nBreak\\u202E\" has an address with the scheme \"http\"; it needs rtsp or rtsps."},
        {withCameras({rtspCamera(kCameraA)}, {{"rhombus.organizations.v1", json(QJsonArray{organization})}}),
         "The configuration has an invalid credential: the Rhombus organization \"West\" has no API key."},
        {withCameras({rtspCamera(kCameraA)},
                     {{"automation.config.v1",
                       json(QJsonObject{{"actions", QJsonArray{QJsonObject{{"id", kGroupA}, {"name", "Open Gate"}, {"kind", "url"},
                                                                           {"requestURL", "ftp://gate/open?key=s3cret"}}}}})}}),
         prefix + "the request action \"Open Gate\" has an address with the scheme \"ftp\"; it needs http or https."},
    };
    for (const auto& c : cases) {
        const QString sentence = refusal(c.bytes);
        EXPECT_EQ(sentence, c.sentence);
        EXPECT_FALSE(sentence.contains(QStringLiteral("s3cret"))) << sentence.toStdString();
    }
}

TEST(ManagedSnapshotValidation, FingerprintIgnoresPresentationButNotMeaning)
{
    const auto fingerprint = [](const QByteArray& bytes) {
        auto snapshot = ManagedSnapshotValidation::snapshot(bytes);
        EXPECT_TRUE(snapshot) << (snapshot ? "" : snapshot.error().errorDescription().toStdString());
        return snapshot ? ManagedSnapshotValidation::semanticFingerprint(*snapshot) : QString();
    };
    const QByteArray cameras = json(QJsonArray{rtspCamera(kCameraA)});
    const QByteArray spaced = QJsonDocument(QJsonArray{rtspCamera(kCameraA)}).toJson(QJsonDocument::Indented);
    const QByteArray groups = json(QJsonArray{group(kGroupA, "Lobby", {kCameraA})});
    const QString base = fingerprint(document({{"camera.records.v1", cameras}, {"camera.groups.v1", groups}}));
    EXPECT_EQ(base.size(), 64);
    EXPECT_EQ(fingerprint(document({{"camera.groups.v1", groups}, {"camera.records.v1", spaced}}, "Home", 12345)), base);
    EXPECT_NE(fingerprint(document({{"camera.records.v1", cameras}, {"camera.groups.v1", groups}}, "Office")), base);
    EXPECT_NE(fingerprint(document({{"camera.records.v1", json(QJsonArray{rtspCamera(kCameraA, "rtsp://127.0.0.1:8554/a", "other")})},
                                    {"camera.groups.v1", groups}})),
              base);

    // Without entries: the framed seed, versions and name only.
    QByteArray framed;
    for (const QByteArray& field : {QByteArray("Orlentis managed semantic 1"), QByteArray("1"), QByteArray("2"),
                                    QByteArray("Home")}) {
        const quint64 length = qToBigEndian(quint64(field.size()));
        framed += QByteArray(reinterpret_cast<const char*>(&length), 8) + field;
    }
    EXPECT_EQ(fingerprint(document({})), QString::fromLatin1(QCryptographicHash::hash(framed, QCryptographicHash::Sha256).toHex()));
    EXPECT_EQ(ManagedSnapshotValidation::wireSHA256(""),
              QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
}

TEST(ManagedGroupName, FoldsCaseCompositionAndOuterWhiteSpaceOnly)
{
    EXPECT_EQ(ManagedGroupName::canonical(u" Lobby\n"), ManagedGroupName::canonical(u"LOBBY"));
    EXPECT_EQ(ManagedGroupName::canonical(QString::fromUtf8("Cafe\u0301")), ManagedGroupName::canonical(QString::fromUtf8("CAFÉ")));
    EXPECT_NE(ManagedGroupName::canonical(u"Cafe"), ManagedGroupName::canonical(QString::fromUtf8("Café")));
    EXPECT_EQ(ManagedGroupName::canonical(u"   "), QString());
}

} // namespace
