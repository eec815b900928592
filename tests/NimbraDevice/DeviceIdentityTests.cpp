#include "NimbraDevice/DeviceIdentity.h"

#include "Platform/SecretStore.h"
#include "Support/KeyringSession.h"
#include "Support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace nimbra;
using orlentis::test::KeyringSession;
using orlentis::test::LogCapture;

namespace {

const QString kBundleID = QStringLiteral("com.tessmor.Orlentis");

void writeFile(const QString& root, const QString& path, const QByteArray& contents)
{
    const QString full = root + u'/' + path;
    QDir().mkpath(QFileInfo(full).path());
    QFile file(full);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

bool isIdentifier(const QString& text)
{
    static const QRegularExpression kShape(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
    return kShape.match(text).hasMatch();
}

// Counts the writes the item makes through the real keyring.
struct CountingCalls {
    int writes = 0;
    KeychainCalls calls()
    {
        KeychainCalls system = KeychainCalls::system();
        KeychainCalls counted = system;
        counted.add = [this, system](const KeychainQuery& query, const QByteArray& data) {
            ++writes;
            return system.add(query, data);
        };
        counted.update = [this, system](const KeychainQuery& query, const QByteArray& data) {
            ++writes;
            return system.update(query, data);
        };
        return counted;
    }
};

} // namespace

TEST(DeviceIdentity, DigestsTheMachineIdentifier)
{
    EXPECT_EQ(DeviceIdentity::identifier(QStringLiteral("12345678-9ABC-DEF0-1234-56789ABCDEF0"), kBundleID),
              QStringLiteral("3YbwvBBrdWeir5RotaCXGlXs4KG2X0nxEN533j46eSY"));
    EXPECT_EQ(DeviceIdentity::identifier(QStringLiteral("12345678-9abc-def0-1234-56789abcdef0"), kBundleID),
              QStringLiteral("3YbwvBBrdWeir5RotaCXGlXs4KG2X0nxEN533j46eSY"));
    EXPECT_NE(DeviceIdentity::identifier(QStringLiteral("12345678-9ABC-DEF0-1234-56789ABCDEF0"), QStringLiteral("other")),
              QStringLiteral("3YbwvBBrdWeir5RotaCXGlXs4KG2X0nxEN533j46eSY"));

    QTemporaryDir root;
    writeFile(root.path(), QStringLiteral("etc/machine-id"), "123456789abcdef0123456789abcdef0\n");
    writeFile(root.path(), QStringLiteral("etc/os-release"), "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"15.0.2\"\n");
    writeFile(root.path(), QStringLiteral("sys/class/dmi/id/product_name"), "ThinkPad X1\n");
    KeychainCalls untouched;
    untouched.copyMatching = [](const KeychainQuery&) -> std::pair<std::int32_t, std::optional<QByteArray>> {
        ADD_FAILURE() << "a machine with an identifier needs no keyring";
        return {KeychainFailure::kItemNotFound, std::nullopt};
    };
    LogCapture log(QStringLiteral("device"));
    const DeviceDescription description = DeviceIdentity::current(
        kBundleID, {.root = root.path(), .localeName = QStringLiteral("de_DE.UTF-8"), .keychain = untouched});
    EXPECT_EQ(description.id, QStringLiteral("3YbwvBBrdWeir5RotaCXGlXs4KG2X0nxEN533j46eSY"));
    EXPECT_EQ(description.model, QStringLiteral("ThinkPad X1"));
    EXPECT_EQ(description.osVersion, QStringLiteral("Linux 15.0.2"));
    EXPECT_EQ(description.locale, QStringLiteral("de_DE"));
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(QStringLiteral("123456789abcdef0"), Qt::CaseInsensitive));

    writeFile(root.path(), QStringLiteral("etc/os-release"), "VERSION_ID=\"15.0.0\"\n");
    EXPECT_EQ(DeviceIdentity::osVersion(root.path()), QStringLiteral("Linux 15.0"));
    EXPECT_EQ(DeviceIdentity::hardwareModel(QStringLiteral("/nonexistent")), QStringLiteral("Linux"));
}

class DeviceIdentityKeyringTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!KeyringSession::toolsInstalled())
            GTEST_SKIP() << "dbus-daemon or gnome-keyring-daemon is not installed";
        m_keyring = KeyringSession::start();
        ASSERT_TRUE(m_keyring) << "the test keyring did not start";
    }

    std::optional<QByteArray> lookup(const QString& bundleID) const
    {
        return m_keyring->run(QStringLiteral("secret-tool"),
                              {QStringLiteral("lookup"), QStringLiteral("service"), bundleID + QStringLiteral(".device"),
                               QStringLiteral("account"), QStringLiteral("identifier")});
    }

    QTemporaryDir m_root; // no machine identifier
    KeyringSession* m_keyring = nullptr;
};

TEST_F(DeviceIdentityKeyringTest, KeepsARandomIdentifierWithoutAMachineIdentifier)
{
    const QString bundleID = QStringLiteral("com.tessmor.Orlentis.kept");
    const DeviceDescription first = DeviceIdentity::current(bundleID, {.root = m_root.path()});
    ASSERT_TRUE(isIdentifier(first.id)) << first.id.toStdString();
    EXPECT_EQ(lookup(bundleID), std::optional<QByteArray>(first.id.toUtf8()));
    EXPECT_EQ(DeviceIdentity::current(bundleID, {.root = m_root.path()}).id, first.id);
}

TEST_F(DeviceIdentityKeyringTest, ReplacesAStoredValueOfTheWrongLength)
{
    const QString bundleID = QStringLiteral("com.tessmor.Orlentis.short");
    for (const QByteArray& wrong : {QByteArray(42, 'a'), QByteArray(44, 'a'), QByteArray("\xff").repeated(43)}) {
        ASSERT_TRUE(orlentis::SecretStore::write(bundleID + QStringLiteral(".device"), QStringLiteral("identifier"),
                                                 QStringLiteral("Device identifier"), wrong));
        const QString id = DeviceIdentity::current(bundleID, {.root = m_root.path()}).id;
        ASSERT_TRUE(isIdentifier(id));
        EXPECT_EQ(lookup(bundleID), std::optional<QByteArray>(id.toUtf8()));
        EXPECT_EQ(DeviceIdentity::current(bundleID, {.root = m_root.path()}).id, id);
    }
}

// Runs last in this file: the collection stays locked afterwards.
TEST_F(DeviceIdentityKeyringTest, ALockedKeyringAddsNothingAndKeepsTheStoredIdentifier)
{
    const QString bundleID = QStringLiteral("com.tessmor.Orlentis.locked");
    const QString stored = DeviceIdentity::current(bundleID, {.root = m_root.path()}).id;
    ASSERT_TRUE(m_keyring->lockDefaultCollection());

    CountingCalls counting;
    LogCapture log(QStringLiteral("device"));
    const QString id = DeviceIdentity::current(bundleID, {.root = m_root.path(), .keychain = counting.calls()}).id;
    EXPECT_TRUE(isIdentifier(id));
    EXPECT_NE(id, stored) << "this launch's identifier is a fresh one";
    EXPECT_EQ(counting.writes, 0) << "a keyring that cannot be read is never written over";
    EXPECT_EQ(log.containing(QStringLiteral("Could not read the device identifier")).size(), 1);
    EXPECT_FALSE(m_keyring->promptWasRequested()) << m_keyring->busLog().toStdString();
}
