#include "OrlentisAccounts/DeviceIdentity.h"

#include "Platform/DefaultsDatabase.h"
#include "Support/KeyringSession.h"
#include "Support/LogCapture.h"
#include "Support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

// A machine in a folder: the files the identity reads, as a real system lays them out.
class FakeMachine {
public:
    void write(const QString& path, const QByteArray& contents)
    {
        const QString full = m_root.path() + u'/' + path;
        QDir().mkpath(QFileInfo(full).path());
        QFile file(full);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    QString root() const { return m_root.path(); }

private:
    QTemporaryDir m_root;
};

struct StoredItem {
    std::optional<QByteArray> bytes;
    int writes = 0;
    std::optional<KeychainFailure> failure;

    DeviceIdentity::ReadStored reader()
    {
        return [this]() -> std::expected<std::optional<QByteArray>, KeychainFailure> {
            if (failure)
                return std::unexpected(*failure);
            return bytes;
        };
    }
    DeviceIdentity::WriteStored writer()
    {
        return [this](const QByteArray& data) -> std::expected<void, KeychainFailure> {
            if (failure)
                return std::unexpected(*failure);
            bytes = data;
            ++writes;
            return {};
        };
    }
};

DeviceIdentity::Sources sourcesAt(const QString& root, std::shared_ptr<DefaultsDatabase> defaults,
                                  std::optional<QString> localeName = std::nullopt)
{
    DeviceIdentity::Sources sources;
    sources.root = root;
    sources.defaults = std::move(defaults);
    sources.localeName = std::move(localeName);
    return sources;
}

std::shared_ptr<DefaultsDatabase> temporaryDefaults()
{
    return *DefaultsDatabase::open(orlentis::test::temporaryHome() + QStringLiteral("/defaults.sqlite"));
}

TEST(DeviceIdentityTest, IdentifierIsAnAppSpecificDigestOfTheMachineIdentifier)
{
    FakeMachine machine;
    machine.write(QStringLiteral("etc/machine-id"), "0123abcd456789ef0123456789abcdef\n");
    machine.write(QStringLiteral("etc/os-release"), "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nVERSION_ID=\"12\"\n");
    machine.write(QStringLiteral("sys/class/dmi/id/product_name"), "ThinkPad X1\n");
    machine.write(QStringLiteral("etc/machine-info"), "PRETTY_HOSTNAME=\"Kitchen  PC \"\n");

    EXPECT_EQ(DeviceIdentity::machineUUID(machine.root()), QStringLiteral("0123ABCD-4567-89EF-0123-456789ABCDEF"));
    const auto sources = sourcesAt(machine.root(), temporaryDefaults(), QStringLiteral("de_DE.UTF-8"));
    const auto first = DeviceIdentity::current(QStringLiteral("com.tessmor.Orlentis"), sources);
    const auto second = DeviceIdentity::current(QStringLiteral("com.tessmor.Orlentis"), sources);
    ASSERT_TRUE(first && second);
    // python3: urlsafe_b64encode(sha256(b"com.tessmor.Orlentis:0123ABCD-4567-89EF-0123-456789ABCDEF")), "=" dropped
    EXPECT_EQ(first->id, QStringLiteral("_Iw2y361lLhUW5MZd01dl9RQKglmwA9x_TzwNISUQr0"));
    EXPECT_EQ(*first, *second);
    EXPECT_EQ(first->shortID(), QStringLiteral("_Iw2y361"));
    EXPECT_EQ(first->model, QStringLiteral("ThinkPad X1"));
    EXPECT_EQ(first->osVersion, QStringLiteral("12.0"));
    EXPECT_EQ(first->locale, QStringLiteral("de_DE"));
    EXPECT_EQ(first->name, QStringLiteral("Kitchen  PC"));

    const auto other = DeviceIdentity::current(QStringLiteral("com.example.Other"), sources);
    ASSERT_TRUE(other);
    EXPECT_NE(other->id, first->id);
    EXPECT_EQ(other->id.size(), 43);
}

TEST(DeviceIdentityTest, TheRestOfTheDescriptionFallsBackSensibly)
{
    FakeMachine machine;
    machine.write(QStringLiteral("etc/machine-id"), "0123ABCD456789EF0123456789ABCDEF");
    machine.write(QStringLiteral("etc/hostname"), "bench-host\n");
    machine.write(QStringLiteral("usr/lib/os-release"), "VERSION_ID=22.04.3\n");
    auto defaults = temporaryDefaults();
    DeviceIdentity::setCustomName(QStringLiteral("  Front desk\u00a0"), *defaults);
    EXPECT_EQ(defaults->stringValue(QString::fromUtf16(DeviceIdentity::customNameKey)), QStringLiteral("Front desk"));
    const auto description = DeviceIdentity::current(QStringLiteral("com.tessmor.Orlentis"),
                                                     sourcesAt(machine.root(), defaults, QStringLiteral("C.UTF-8")));
    ASSERT_TRUE(description);
    // An upper-case machine-id gives the same identifier as the lower-case one.
    EXPECT_EQ(description->id, QStringLiteral("_Iw2y361lLhUW5MZd01dl9RQKglmwA9x_TzwNISUQr0"));
    EXPECT_EQ(description->model, QStringLiteral("Linux"));
    EXPECT_EQ(description->osVersion, QStringLiteral("22.4.3"));
    EXPECT_EQ(description->locale, QString());
    EXPECT_EQ(description->name, QStringLiteral("Front desk"));

    DeviceIdentity::setCustomName(QStringLiteral("Tab\there"), *defaults);
    EXPECT_EQ(DeviceIdentity::customName(*defaults), QString()) << "a control character reads back as no name";
    DeviceIdentity::setCustomName(QStringLiteral(" \u00a0 "), *defaults);
    EXPECT_FALSE(defaults->stringValue(QString::fromUtf16(DeviceIdentity::customNameKey)));
    EXPECT_EQ(DeviceIdentity::systemName(machine.root()), QStringLiteral("bench-host"));
}

TEST(DeviceIdentityTest, LocaleIdentifiers)
{
    const std::pair<const char*, const char*> cases[] = {
        {"de_DE.UTF-8", "de_DE"}, {"de", "de"},         {"zh_TW.UTF-8", "zh_Hant_TW"}, {"zh_CN", "zh_CN"},
        {"C", ""},                {"POSIX", ""},        {"", ""},                      {"sr_RS@latin", "sr_RS"},
    };
    for (const auto& [posix, expected] : cases)
        EXPECT_EQ(DeviceIdentity::localeIdentifier(QString::fromLatin1(posix)), QString::fromLatin1(expected)) << posix;
}

TEST(DeviceIdentityTest, WithoutAMachineIdentifierARandomOneIsStoredOnceAndKept)
{
    FakeMachine machine;
    machine.write(QStringLiteral("etc/machine-id"), "\n"); // present but empty, as in some containers
    StoredItem item;
    orlentis::test::LogCapture log(QStringLiteral("backend"));
    auto sources = sourcesAt(machine.root(), temporaryDefaults());
    sources.read = item.reader();
    sources.write = item.writer();
    const auto first = DeviceIdentity::current(QStringLiteral("com.tessmor.Orlentis"), sources);
    const auto second = DeviceIdentity::current(QStringLiteral("com.tessmor.Orlentis"), sources);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->id, second->id);
    EXPECT_EQ(first->id.size(), 43);
    EXPECT_EQ(item.writes, 1);
    EXPECT_EQ(log.containing(QStringLiteral("Made and stored a new device identifier")).size(), 1);

    // Malformed stored values are replaced once.
    for (const QByteArray& bad : {QByteArray(42, 'a'), QByteArray(44, 'a'), QByteArray("\xff\xfe", 2) + QByteArray(41, 'a')}) {
        item.bytes = bad;
        const auto replaced = DeviceIdentity::storedIdentifier(QStringLiteral("b"), item.reader(), item.writer());
        ASSERT_TRUE(replaced);
        EXPECT_EQ(item.bytes, replaced->toUtf8());
    }

    // A keyring that cannot be read is an error: no new identifier is made behind its back.
    item.failure = KeychainFailure{2, QStringLiteral("The keyring is locked.")};
    const int writes = item.writes;
    const auto locked = DeviceIdentity::current(QStringLiteral("com.tessmor.Orlentis"), sources);
    ASSERT_FALSE(locked);
    EXPECT_EQ(locked.error().description(), QStringLiteral("Keychain: The keyring is locked. (2)"));
    EXPECT_EQ(item.writes, writes);
}

TEST(DeviceIdentityTest, TheStoredIdentifierLivesInTheKeyringAndALockedKeyringNeverYieldsANewOne)
{
    if (!orlentis::test::KeyringSession::toolsInstalled())
        GTEST_SKIP() << "dbus-daemon or gnome-keyring-daemon is not installed";
    auto* keyring = orlentis::test::KeyringSession::start();
    ASSERT_TRUE(keyring) << "the test keyring did not start";
    FakeMachine machine;
    const auto sources = sourcesAt(machine.root(), temporaryDefaults());
    const QString bundleID = QStringLiteral("com.tessmor.Orlentis.keyringtest");
    const auto first = DeviceIdentity::current(bundleID, sources);
    ASSERT_TRUE(first) << first.error().description().toStdString();
    EXPECT_EQ(DeviceIdentity::current(bundleID, sources)->id, first->id);
    EXPECT_EQ(keyring->run(QStringLiteral("secret-tool"), {QStringLiteral("lookup"), QStringLiteral("service"),
                                                          bundleID + QStringLiteral(".device"), QStringLiteral("account"),
                                                          QStringLiteral("identifier")}),
              std::optional<QByteArray>(first->id.toUtf8()));

    ASSERT_TRUE(keyring->lockDefaultCollection());
    const auto locked = DeviceIdentity::current(bundleID, sources);
    ASSERT_FALSE(locked);
    EXPECT_EQ(locked.error().status, 2);
    EXPECT_FALSE(keyring->promptWasRequested()) << keyring->busLog().toStdString();
}

} // namespace
