#include "CameraPersistence/ManagedAppSettings.h"
#include "CameraPersistence/ManagedDeploymentRecord.h"
#include "CameraPersistence/ManagedDictionarySource.h"
#include "CameraPersistence/ManagedRoomResolver.h"

#include "StoreTestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QUuid>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace orlentis;

namespace {

using Kind = ManagedSettingsRead::Kind;

QJsonObject dict(const char* json) { return QJsonDocument::fromJson(json).object(); }

TEST(ManagedSettingsInterpreter, ReadsTheDictionaryAsAWhole)
{
    EXPECT_EQ(ManagedSettingsInterpreter::read(std::nullopt).kind, Kind::absent);
    const auto empty = ManagedSettingsInterpreter::read(QJsonObject());
    ASSERT_EQ(empty.kind, Kind::accepted);
    EXPECT_EQ(empty.settings, ManagedAppSettings{});

    const struct {
        const char* json;
        Kind kind;
    } cases[] = {
        {R"({"Role":"Admin"})", Kind::accepted},
        {R"({"AudioEnabled":1})", Kind::invalid},
        {R"({"AudioEnabled":"true"})", Kind::invalid},
        {R"({"AudioEnabled":null})", Kind::invalid}, // null is a value of another kind, not a missing key
        {R"({"Room":null})", Kind::invalid},
        {R"({"Room":"$ROOM"})", Kind::invalid},
        {R"({"Room":" Lobby $"})", Kind::accepted},
        {R"({"EnrollmentToken":"a$b"})", Kind::invalid},
        {R"({"EnrollmentToken":" "})", Kind::invalid},
        {R"({"EnrollmentToken":"a b"})", Kind::invalid},
        {R"({"ConfigurationURL":" "})", Kind::accepted},
        {R"({"ConfigurationURL":"http://mdm.test/c"})", Kind::invalid},
        {R"({"ConfigurationURL":"https://u@mdm.test/c"})", Kind::invalid},
        {R"({"ConfigurationURL":"https://mdm.test/c#f"})", Kind::invalid},
        {R"({"SerialNumber":"C02-X"})", Kind::invalid},
        {R"({"SerialNumber":"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456"})", Kind::invalid},
        {R"({"SerialNumber":"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"})", Kind::accepted},
        {R"({"Unknown":[1,2]})", Kind::accepted},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ManagedSettingsInterpreter::read(dict(c.json)).kind, c.kind) << c.json;

    const auto full = ManagedSettingsInterpreter::read(dict(
        R"({"EnrollmentToken":"  tok\n","ConfigurationURL":"HTTPS://mdm.test:8443/c.json?x=1","Room":" Lobby ",
            "Role":"admin","AudioEnabled":true,"DeviceName":"0123456789012345678901234567890123456789012345678901234567890123456789"})"));
    ASSERT_EQ(full.kind, Kind::accepted);
    EXPECT_EQ(full.settings.enrollmentToken, QStringLiteral("tok"));
    EXPECT_EQ(full.settings.configurationURL, QStringLiteral("HTTPS://mdm.test:8443/c.json?x=1"));
    EXPECT_EQ(full.settings.room, QStringLiteral("Lobby"));
    EXPECT_EQ(full.settings.openingName(), QStringLiteral("Lobby"));
    EXPECT_EQ(full.settings.role, ManagedDeviceRole::admin);
    EXPECT_TRUE(full.settings.policy.audioEnabled);
    EXPECT_FALSE(full.settings.policy.ptzEnabled);
    EXPECT_EQ(full.settings.deviceName->size(), 60);
    // Characters are counted as people see them: an emoji of two UTF-16 units is one, and the 61st
    // is left out whole.
    const QString emoji = QString::fromUtf8("\U0001F600");
    EXPECT_EQ(ManagedSettingsInterpreter::read(QJsonObject{{"DeviceName", QString(59, u'a') + emoji}}).settings.deviceName,
              QString(59, u'a') + emoji);
    EXPECT_EQ(ManagedSettingsInterpreter::read(QJsonObject{{"DeviceName", QString(60, u'a') + emoji}}).settings.deviceName,
              QString(60, u'a'));
}

TEST(ManagedSettingsInterpreter, ChangeTextListsAcceptedKeysInOrderAndKeepsOnlyADigest)
{
    EXPECT_EQ(ManagedSettingsInterpreter::normalized(std::nullopt), QStringLiteral("absent"));
    EXPECT_EQ(ManagedSettingsInterpreter::normalized(dict(R"({"Room":"A","AudioEnabled":true,"Other":1})")),
              QStringLiteral("AudioEnabled=bool:true\nRoom=string:A"));
    const auto digest = [](const char* json) { return ManagedSettingsInterpreter::normalizedDigest(dict(json)); };
    EXPECT_EQ(digest(R"({"EnrollmentToken":"one"})").size(), 64);
    EXPECT_FALSE(digest(R"({"EnrollmentToken":"one"})").contains(QStringLiteral("one")));
    EXPECT_NE(digest(R"({"EnrollmentToken":"one"})"), digest(R"({"EnrollmentToken":"two"})"));
    EXPECT_EQ(digest(R"({"Room":"A","Other":1})"), digest(R"({"Room":"A","Other":2})"));
}

TEST(ManagedDictionarySource, TrustsOnlyAnOwnerOnlyWritableFile)
{
    const QString folder = test::temporaryHome() + "/etc-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    ASSERT_TRUE(QDir().mkpath(folder));
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    ManagedDictionarySource source{folder + "/managed.json", ::getuid()};
    using R = ManagedDictionarySource::Reading::Kind;
    EXPECT_EQ(source.read().kind, R::absent);
    const auto write = [&](const QByteArray& bytes, mode_t mode) {
        QFile file(source.path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
        file.close();
        ::chmod(QFile::encodeName(source.path).constData(), mode);
    };
    write(R"({"Room":"Lobby"})", 0644);
    EXPECT_EQ(source.read(), (ManagedDictionarySource::Reading{R::present, dict(R"({"Room":"Lobby"})"), {}}));
    write(R"({"Room":"Lobby"})", 0666);
    EXPECT_EQ(source.read().kind, R::invalid);
    for (const QByteArray& bad : {QByteArray("not json"), QByteArray("[]"), QByteArray(R"({"Room":"a","Room":"b"})"),
                                  QByteArray("{\"Room\":\"\xff\"}"), "{\"Room\":\"" + QByteArray(70'000, 'a') + "\"}"}) {
        write(bad, 0600);
        EXPECT_EQ(source.read().kind, R::invalid) << bad.left(40).toStdString();
    }
    write(R"({})", 0600);
    source.trustedOwner = ::getuid() + 1;
    EXPECT_EQ(source.read().kind, R::invalid);
}

// A refused file says what is true of it and of its folder: which of the two is wrong and how, a
// link, a folder in its place, a file it may not read.
TEST(ManagedDictionarySource, ARefusedFileSaysWhatIsWrongWithTheFileOrItsFolder)
{
    const struct {
        const char* name;
        mode_t fileMode;
        mode_t folderMode;
        const char* place; // "link", "folder" or "" for the file itself
        bool otherOwner;
        QString refusal;
    } cases[] = {
        {"others may write the file", 0666, 0755, "", false,
         QStringLiteral("it must be writable by root only (chmod 644); now others can write to it.")},
        {"others may write the folder", 0644, 0777, "", false,
         QStringLiteral("its folder must be writable by root only (chmod 755); now others can write to it.")},
        {"another owner", 0644, 0755, "", true,
         QStringLiteral("it must belong to root (chown root:root); it belongs to user %1.").arg(::getuid())},
        {"a link", 0644, 0755, "link", false, QStringLiteral("it is a link; it must be the file itself.")},
        {"a folder", 0644, 0755, "folder", false, QStringLiteral("it is not a plain file.")},
        {"not readable", 0000, 0755, "", false,
         QStringLiteral("Orlentis is not allowed to read it; it must be readable by every user (chmod 644).")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fileMode == 0000 && ::geteuid() == 0)
            continue; // root reads any file
        const QString folder = test::temporaryHome() + "/etc-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
        ASSERT_TRUE(QDir().mkpath(folder));
        ManagedDictionarySource source{folder + "/managed.json", ::getuid()};
        const QString written = QString::fromLatin1(c.place) == u"link" ? folder + "/real.json" : source.path;
        if (QString::fromLatin1(c.place) == u"folder") {
            ASSERT_TRUE(QDir().mkdir(source.path));
        } else {
            QFile file(written);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(R"({"Room":"Lobby"})");
            file.close();
            ::chmod(QFile::encodeName(written).constData(), c.fileMode);
            if (written != source.path) {
                ASSERT_TRUE(QFile::link(written, source.path));
            }
        }
        ::chmod(QFile::encodeName(folder).constData(), c.folderMode);
        if (c.otherOwner)
            source.trustedOwner = ::getuid() + 1;
        const auto reading = source.read();
        ::chmod(QFile::encodeName(folder).constData(), 0755);
        EXPECT_EQ(reading.kind, ManagedDictionarySource::Reading::Kind::invalid);
        EXPECT_EQ(reading.refusal, c.refusal);
    }
}

TEST(ManagedFeedback, BoundsValuesAndEvictsInOrder)
{
    EXPECT_EQ(ManagedFeedback::encode("", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt),
              (QMap<QString, QString>{{"Room", ""}}));
    const auto date = nimbra::Date::fromSecondsSince1970(test::kTestEpoch1970 + 0.75);
    const auto full = ManagedFeedback::encode(QString(130, u'r'), QString(40, u's'), "applied", date, date,
                                              QString(64, u'a'));
    EXPECT_EQ(full.value("Room").size(), 120);
    EXPECT_EQ(full.value("SerialNumber").size(), 32);
    EXPECT_EQ(full.value("LastConfigurationAt"), QStringLiteral("2026-01-01T00:00:00Z"));
    EXPECT_EQ(full.value("AppliedFingerprint"), QString(64, u'a'));
    EXPECT_FALSE(ManagedFeedback::encode("", {}, {}, {}, {}, QString(129, u'a')).contains("AppliedFingerprint"));
    EXPECT_FALSE(ManagedFeedback::encode("", {}, {}, {}, {}, QStringLiteral("ab-cd")).contains("AppliedFingerprint"));

    // With a small budget the optional keys go in their order, and the room is emptied last.
    QStringList keysAt[4];
    for (const qsizetype budget : {300, 250, 200, 10}) {
        const auto fitted = ManagedFeedback::encode(QString(100, u'r'), "SERIAL", "applied", date, date,
                                                    QString(64, u'a'), budget);
        static int i = 0;
        keysAt[i++ % 4] = fitted.keys();
        if (budget == 10) {
            EXPECT_EQ(fitted.value("Room"), QString());
            EXPECT_TRUE(fitted.contains("LastConfigurationAt"));
            EXPECT_EQ(fitted.size(), 3);
        }
    }
    for (const QStringList& keys : keysAt) {
        if (!keys.contains("AppliedFingerprint") && keys.contains("SerialNumber")) {
            EXPECT_TRUE(keys.contains("LastConfigurationResult"));
        }
        if (!keys.contains("SerialNumber")) {
            EXPECT_FALSE(keys.contains("AppliedFingerprint"));
        }
    }
}

TEST(ManagedFeedback, CrashReportsFollowTheDictionaryThenTheRecord)
{
    ManagedDeploymentRecord allowing;
    allowing.restrictionsActive = true;
    allowing.policy.crashReportsEnabled = true;
    const QJsonObject invalid{{"AudioEnabled", 1}};
    EXPECT_TRUE(ManagedFeedback::allowsCrashReports(std::nullopt, std::nullopt));
    EXPECT_FALSE(ManagedFeedback::allowsCrashReports(invalid, std::nullopt));
    EXPECT_TRUE(ManagedFeedback::allowsCrashReports(invalid, allowing));
    EXPECT_FALSE(ManagedFeedback::allowsCrashReports(QJsonObject(), allowing));
}

TEST(ManagedDeploymentRecord, StoredFormRequiresTheFiveMembers)
{
    ManagedDeploymentRecord record;
    record.room = "Lobby";
    record.lastAttempt = nimbra::Date::fromSecondsSinceReferenceDate(5);
    const QJsonObject json = record.toJson();
    EXPECT_FALSE(json.contains("serialNumber"));
    EXPECT_EQ(ManagedDeploymentRecord::fromJson(json), record);
    QJsonObject withoutRoom = json;
    withoutRoom.remove("room");
    EXPECT_FALSE(ManagedDeploymentRecord::fromJson(withoutRoom));
    QJsonObject badRole = json;
    badRole.insert("role", "owner");
    EXPECT_FALSE(ManagedDeploymentRecord::fromJson(badRole));
}

TEST(ManagedFetchBackoff, GrowsToTheCeilingAndHonoursRetryAfter)
{
    ManagedFetchBackoff backoff;
    EXPECT_DOUBLE_EQ(backoff.delay(std::nullopt, 0), 48);
    EXPECT_EQ(backoff.failures, 1);
    EXPECT_DOUBLE_EQ(backoff.delay(std::nullopt, 0.5), 120);
    backoff.reset();
    EXPECT_LT(backoff.delay(std::nullopt, 1), 72);
    EXPECT_DOUBLE_EQ(ManagedFetchBackoff{}.delay(std::nullopt, -1), 48);
    for (int i = 0; i < 20; ++i)
        backoff.delay(std::nullopt, 0.3);
    const double late = backoff.delay(std::nullopt, 0.999);
    EXPECT_GE(late, 2880);
    EXPECT_LE(late, 3600);
    EXPECT_DOUBLE_EQ(ManagedFetchBackoff{}.delay(7200, 0.5), 7200);
    EXPECT_DOUBLE_EQ(ManagedFetchBackoff{}.delay(30, 0.5), 60);
    EXPECT_DOUBLE_EQ(ManagedFetchBackoff{}.delay(std::numeric_limits<double>::infinity(), 0.5), 60);

    const auto now = nimbra::Date::fromSecondsSinceReferenceDate(1000);
    const auto later = nimbra::Date::fromSecondsSinceReferenceDate(1060);
    EXPECT_FALSE(ManagedFetchBackoff::allowsManualRetry(now, later, true));
    EXPECT_TRUE(ManagedFetchBackoff::allowsManualRetry(now, std::nullopt, true));
    EXPECT_TRUE(ManagedFetchBackoff::allowsManualRetry(later, now, true));
    EXPECT_TRUE(ManagedFetchBackoff::allowsManualRetry(now, later, false));
}

TEST(ManagedRoomResolver, MatchesOneGroupByCanonicalName)
{
    const auto make = [](const char* name) {
        CameraGroupRecord group;
        group.id = QUuid::createUuid();
        group.name = QString::fromUtf8(name);
        return group;
    };
    const QList<CameraGroupRecord> groups{make("Lobby "), make("Café"), make("Yard"), make("YARD")};
    EXPECT_EQ(ManagedRoomResolver::resolve("", "lobby", groups), ManagedRoomMatch::selected(groups[0].id));
    EXPECT_EQ(ManagedRoomResolver::resolve("", QString::fromUtf8("cafe\u0301"), groups),
              ManagedRoomMatch::selected(groups[1].id));
    EXPECT_EQ(ManagedRoomResolver::resolve("", "cafe", groups), ManagedRoomMatch::notFound());
    EXPECT_EQ(ManagedRoomResolver::resolve("Lobby", QString::fromUtf8("Café"), groups),
              ManagedRoomMatch::selected(groups[0].id));
    EXPECT_EQ(ManagedRoomResolver::resolve("yard", "", groups), ManagedRoomMatch::notFound());
    EXPECT_EQ(ManagedRoomResolver::resolve(" ", "\n", groups).resultCode(), QStringLiteral("group-empty"));
    EXPECT_EQ(ManagedRoomResolver::resolve("x", "", {}).resultCode(), QStringLiteral("group-not-found"));
}

} // namespace
