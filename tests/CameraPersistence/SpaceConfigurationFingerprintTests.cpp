#include "CameraPersistence/SpaceConfigurationFingerprint.h"
#include "CameraPersistence/SpaceConfigurationSnapshot.h"

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

SpaceConfigurationSnapshot snapshotOfKeys(std::initializer_list<std::pair<const char*, QByteArray>> entries)
{
    SpaceConfigurationSnapshot snapshot;
    snapshot.spaceName = QStringLiteral("Home");
    for (const auto& [key, data] : entries)
        snapshot.entries.append({QString::fromLatin1(key), data});
    return snapshot;
}

QString tokenOf(std::initializer_list<std::pair<const char*, QByteArray>> entries)
{
    return SpaceConfigurationFingerprint(snapshotOfKeys(entries)).token();
}

TEST(SpaceConfigurationFingerprint, KnownVectors)
{
    const SpaceConfigurationFingerprint empty(snapshotOfKeys({}));
    EXPECT_EQ(empty.token(), QStringLiteral("1.222cf939b922a7a4"));
    EXPECT_EQ(empty.description(), QStringLiteral("tilt straw crepe"));

    const SpaceConfigurationFingerprint flag(snapshotOfKeys({{"menuBar.enabled.v1", "true"}}));
    EXPECT_EQ(flag.token(), QStringLiteral("1.0caf5ad26728e6ed"));
    EXPECT_EQ(flag.words(), (QStringList{"kick", "hug", "stain"}));
    EXPECT_EQ(SpaceConfigurationFingerprint::canonicalData("menuBar.enabled.v1", "true"), QByteArray("jtrue"));

    // Empty known values count as absent; metadata never counts.
    auto other = snapshotOfKeys({{"camera.groups.v1", "[]"}});
    other.spaceName = QStringLiteral("Elsewhere");
    other.formatVersion = 0;
    EXPECT_EQ(SpaceConfigurationFingerprint(other), empty);
    EXPECT_EQ(tokenOf({{"library.folders.v1", R"({"folders":[],"cameras":[],"groups":[]})"}}), empty.token());
    EXPECT_NE(tokenOf({{"other.v1", "[]"}}), empty.token());
}

TEST(SpaceConfigurationFingerprint, CanonicalEntries)
{
    EXPECT_EQ(SpaceConfigurationFingerprint::canonicalData("camera.records.v1",
                                                           R"([{"id":"B","updatedAt":1,"name":"x"},{"id":"A","updatedAt":2}])"),
              QByteArray(R"(j[{"id":"A"},{"id":"B","name":"x"}])"));
    EXPECT_EQ(SpaceConfigurationFingerprint::canonicalData("other.v1", "[]"), QByteArray("j[]"));
    EXPECT_EQ(SpaceConfigurationFingerprint::canonicalData("camera.records.v1", QByteArray("\x00\x01", 2)),
              QByteArray("b\x00\x01", 3));
    EXPECT_FALSE(SpaceConfigurationFingerprint::canonicalData("camera.groups.v1", "[]"));
}

TEST(SpaceConfigurationFingerprint, WhatCountsAndWhatDoesNot)
{
    const QByteArray cameras = R"([{"id":"A","name":"Door","password":"p","updatedAt":1,"deviceIdentity":{"mac":"1"},)"
                               R"("uniFiProtect":{"cameraID":"c","systemIdentity":{"hostID":"h"}}},{"id":"B"}])";
    const QByteArray samePlaces = R"([{"id":"B"},{"uniFiProtect":{"cameraID":"c"},"updatedAt":9,"id":"A","name":"Door","password":"p"}])";
    const QByteArray otherPassword = R"([{"id":"A","name":"Door","password":"q"},{"id":"B"}])";
    EXPECT_EQ(tokenOf({{"camera.records.v1", cameras}}), tokenOf({{"camera.records.v1", samePlaces}}));
    EXPECT_NE(tokenOf({{"camera.records.v1", cameras}}), tokenOf({{"camera.records.v1", otherPassword}}));

    const QByteArray group = R"([{"id":"G","entries":[{"cameraID":"A"},{"cameraID":"B"}]}])";
    const QByteArray swapped = R"([{"id":"G","entries":[{"cameraID":"B"},{"cameraID":"A"}]}])";
    EXPECT_NE(tokenOf({{"camera.groups.v1", group}}), tokenOf({{"camera.groups.v1", swapped}}));

    const QByteArray folders = R"({"folders":[{"id":"1"},{"id":"2"}],"cameras":["c1","f1","c2","f2"],"groups":[]})";
    const QByteArray reordered = R"({"groups":[],"cameras":["c2","f2","c1","f1"],"folders":[{"id":"2"},{"id":"1"}]})";
    EXPECT_EQ(tokenOf({{"library.folders.v1", folders}}), tokenOf({{"library.folders.v1", reordered}}));

    // Entries are ordered by key bytes before hashing, so capture order does not matter.
    EXPECT_EQ(tokenOf({{"a", "1"}, {"Z", "2"}, {"camera.records.v1", cameras}}),
              tokenOf({{"camera.records.v1", cameras}, {"Z", "2"}, {"a", "1"}}));
}

TEST(SpaceConfigurationFingerprint, WordsAndTokens)
{
    EXPECT_EQ(SpaceConfigurationFingerprint(0).token(), QStringLiteral("1.0000000000000000"));
    EXPECT_EQ(SpaceConfigurationFingerprint(0).description(), QStringLiteral("acid acid acid"));
    EXPECT_EQ(SpaceConfigurationFingerprint(1).description(), QStringLiteral("acorn acid acid"));
    EXPECT_EQ(SpaceConfigurationFingerprint(1296).description(), QStringLiteral("acid acorn acid"));
    EXPECT_EQ(SpaceConfigurationFingerprint(1295).words().first(), QStringLiteral("zoom"));

    const std::pair<const char*, std::optional<std::uint64_t>> tokens[] = {
        {"1.0caf5ad26728e6ed", 0x0caf5ad26728e6edULL}, {"1.0CAF5AD26728E6ED", 0x0caf5ad26728e6edULL},
        {"01.0000000000000001", 1}, {"+1.ffffffffffffffff", 0xffffffffffffffffULL}, {"1.+00000000000000a", 10},
        {"1.-000000000000000", 0}, {"1.-000000000000001", std::nullopt}, {"2.0000000000000000", std::nullopt},
        {"1.000000000000000", std::nullopt}, {"1.00000000000000000", std::nullopt}, {".0000000000000000", std::nullopt},
        {"1.0000000000000000.", std::nullopt}, {"1..0000000000000000", std::nullopt}, {"1.000000000000000g", std::nullopt},
        {" 1.0000000000000000", std::nullopt}, {"1", std::nullopt},
    };
    for (const auto& [token, value] : tokens) {
        const auto read = SpaceConfigurationFingerprint::fromToken(QString::fromLatin1(token));
        EXPECT_EQ(read ? std::optional<std::uint64_t>(read->value) : std::nullopt, value) << token;
    }
}

} // namespace
