#include "OrlentisSetupUI/UniFiProtectSystemEditorModel.h"

#include "CameraPersistence/ManagedSpaceWriteLock.h"
#include "Support/LogCapture.h"
#include "UniFiProtectSetupTestSupport.h"

#include <gtest/gtest.h>

using namespace orlentis;
using namespace orlentis::test;

namespace {

const nimbra::Date kNow = nimbra::Date::fromSecondsSinceReferenceDate(8e8);

class UniFiProtectSystemEditorModelTests : public ::testing::Test {
protected:
    void TearDown() override { ManagedSpaceWriteLock::engage(std::nullopt); }

    UniFiProtectSystemEditorModel& makeEditor(std::optional<DiscoveredUniFiProtectSystem> discovered = std::nullopt,
                                              std::optional<UniFiProtectSystemRecord> system = std::nullopt)
    {
        editor = std::make_unique<UniFiProtectSystemEditorModel>(
            &catalogs.systems, std::move(discovered), std::move(system),
            [this](const UniFiProtectSystemRecord& record) { saved.append(record); }, clock);
        QObject::connect(editor.get(), &UniFiProtectSystemEditorModel::dismissRequested, [this] { ++dismissals; });
        return *editor;
    }

    SetupCatalogs catalogs;
    std::shared_ptr<nimbra::ManualWallClock> clock = std::make_shared<nimbra::ManualWallClock>(kNow);
    std::unique_ptr<UniFiProtectSystemEditorModel> editor;
    QList<UniFiProtectSystemRecord> saved;
    int dismissals = 0;
};

// Save is off only with a sentence that says what to change first.
TEST_F(UniFiProtectSystemEditorModelTests, SaveSaysWhyItIsOff)
{
    auto& editor = makeEditor();
    const std::function<void()> noChange = [] {};
    const struct {
        const char* what;
        std::function<void()> change;
        std::optional<QString> blocker;
    } steps[] = {
        {"no host yet", noChange, QStringLiteral("Enter a valid host and port.")},
        {"a host, a port out of range", [&] { editor.setHost(QStringLiteral("10.0.0.5")); editor.setPort(QStringLiteral("70000")); },
         QStringLiteral("Enter a valid host and port.")},
        {"a blank key", [&] { editor.setPort(QStringLiteral("443")); editor.setAPIKey(QStringLiteral("  ")); },
         QStringLiteral("Enter an API key.")},
        {"a key", [&] { editor.setAPIKey(QStringLiteral("key-1")); }, std::nullopt},
        {"a refused name", [&] { editor.setName(QStringLiteral("Home\tLab")); },
         QStringLiteral("Remove tabs, line breaks, and other control characters.")},
        {"an account without a user name", [&] { editor.setName(QStringLiteral("Home")); editor.setUseAPIKey(false); },
         QStringLiteral("Enter a user name.")},
        {"a user name without a password", [&] { editor.setUsername(QStringLiteral("viewer")); }, QStringLiteral("Enter a password.")},
        {"a password", [&] { editor.setPassword(QStringLiteral("pw")); }, std::nullopt},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_EQ(editor.saveBlocker(), step.blocker);
        EXPECT_EQ(editor.canSave(), !step.blocker.has_value());
    }
}

TEST_F(UniFiProtectSystemEditorModelTests, OpensWithWhatItIsGiven)
{
    auto& manual = makeEditor();
    EXPECT_EQ(manual.navigationTitle(), QStringLiteral("Add UniFi Protect System"));
    EXPECT_EQ(manual.name(), QStringLiteral("UniFi Protect"));
    EXPECT_EQ(manual.host(), QString());
    EXPECT_EQ(manual.port(), QStringLiteral("443"));
    EXPECT_TRUE(manual.useAPIKey());
    EXPECT_FALSE(manual.canSave());
    manual.setHost(QStringLiteral("10.0.0.5"));
    EXPECT_FALSE(manual.canSave());
    manual.setAPIKey(QStringLiteral("   "));
    EXPECT_FALSE(manual.canSave()) << "a blank key";
    manual.setAPIKey(QStringLiteral("key-1"));
    EXPECT_TRUE(manual.canSave());

    const auto console = DiscoveredUniFiProtectSystem::make(QStringLiteral("d1"), QStringLiteral("Dream Machine"),
                                                            QStringLiteral("10.0.0.7"), 7443, std::nullopt);
    auto& found = makeEditor(console);
    EXPECT_EQ(found.navigationTitle(), QStringLiteral("Add UniFi Protect System"));
    EXPECT_EQ(found.name(), QStringLiteral("Dream Machine"));
    EXPECT_EQ(found.host(), QStringLiteral("10.0.0.7"));
    EXPECT_EQ(found.port(), QStringLiteral("7443"));
    EXPECT_FALSE(found.useAPIKey());
    found.setUsername(QStringLiteral("  "));
    found.setPassword(QStringLiteral("  "));
    EXPECT_FALSE(found.canSave()) << "a blank user name";
    found.setUsername(QStringLiteral("viewer"));
    EXPECT_TRUE(found.canSave()) << "a password of spaces is a password";

    auto keyless = protectSystem(QStringLiteral("Home"), QStringLiteral("aaaaaaaa-0000-4000-8000-000000000001"), QString());
    EXPECT_FALSE(makeEditor(std::nullopt, keyless).useAPIKey());
    keyless.apiKey = QStringLiteral("key-9");
    auto& stored = makeEditor(std::nullopt, keyless);
    EXPECT_EQ(stored.navigationTitle(), QStringLiteral("Edit UniFi Protect System"));
    EXPECT_TRUE(stored.useAPIKey());
    EXPECT_EQ(stored.apiKey(), QStringLiteral("key-9"));
}

TEST_F(UniFiProtectSystemEditorModelTests, APastedAddressLeavesHostAndPort)
{
    struct Case {
        QString typed;
        QString host;
        QString port;
    };
    const QList<Case> cases{
        {QStringLiteral("https://192.168.1.1:7443/"), QStringLiteral("192.168.1.1"), QStringLiteral("7443")},
        {QStringLiteral("https://192.168.1.1:0/"), QStringLiteral("192.168.1.1"), QStringLiteral("443")},
        {QStringLiteral("https://admin:pw@nvr.local/protect/dashboard?x=1"), QStringLiteral("nvr.local"), QStringLiteral("443")},
        {QStringLiteral("https://"), QStringLiteral("https://"), QStringLiteral("443")},
        {QStringLiteral("10.0.0.5:7443"), QStringLiteral("10.0.0.5:7443"), QStringLiteral("443")},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.typed.toStdString());
        auto& model = makeEditor();
        model.setHost(item.typed);
        EXPECT_EQ(model.host(), item.host);
        EXPECT_EQ(model.port(), item.port);
    }

    // Typed character by character, the address is cut as soon as it has a host.
    auto& typing = makeEditor();
    QString text;
    for (const QChar c : QStringLiteral("https://10.1.2.3")) {
        text = typing.host() + c;
        typing.setHost(text);
    }
    EXPECT_EQ(typing.host(), QStringLiteral("10.1.2.3"));
}

TEST_F(UniFiProtectSystemEditorModelTests, ValidatesHostAndPort)
{
    struct Case {
        QString host;
        QString port;
        std::optional<UniFiProtectSystemEditorModel::Endpoint> expected;
    };
    using Endpoint = UniFiProtectSystemEditorModel::Endpoint;
    const QList<Case> cases{
        {QStringLiteral("10.0.0.5"), QStringLiteral("+443"), Endpoint{QStringLiteral("10.0.0.5"), 443}},
        {QStringLiteral(" 10.0.0.5\n"), QStringLiteral(" 443 "), Endpoint{QStringLiteral("10.0.0.5"), 443}},
        {QStringLiteral("10.0.0.5:7443"), QStringLiteral("443"), Endpoint{QStringLiteral("10.0.0.5:7443"), 443}},
        {QStringLiteral("10.0.0.5"), QStringLiteral("0"), std::nullopt},
        {QStringLiteral("10.0.0.5"), QStringLiteral("65536"), std::nullopt},
        {QStringLiteral("10.0.0.5"), QStringLiteral("-443"), std::nullopt},
        {QStringLiteral("10.0.0.5"), QStringLiteral(""), std::nullopt},
        {QStringLiteral("10.0.0.5"), QStringLiteral("4 43"), std::nullopt},
        {QStringLiteral("10.0.0.5"), QStringLiteral("44a"), std::nullopt},
        {QStringLiteral("10.0.0.5"), QStringLiteral("99999999999999999999999"), std::nullopt},
        {QStringLiteral(""), QStringLiteral("443"), std::nullopt},
        {QStringLiteral("nvr/protect"), QStringLiteral("443"), std::nullopt},
        {QStringLiteral("admin@nvr"), QStringLiteral("443"), std::nullopt},
    };
    auto& model = makeEditor();
    for (const auto& item : cases) {
        SCOPED_TRACE((item.host + u'|' + item.port).toStdString());
        // Set around the paste rule, as a host stored with its scheme would be.
        model.setPort(item.port);
        model.setHost(item.host);
        EXPECT_EQ(model.validatedEndpoint(), item.expected);
    }
}

TEST_F(UniFiProtectSystemEditorModelTests, SavesWhatWasTypedAndCallsBack)
{
    auto& model = makeEditor();
    model.setName(QStringLiteral("  "));
    model.setHost(QStringLiteral(" 10.0.0.5 "));
    model.setAPIKey(QStringLiteral(" key-secret-1 "));
    model.setUsername(QStringLiteral(" viewer "));
    model.setPassword(QStringLiteral(" pass-secret-1 "));
    LogCapture logs;
    model.save();
    ASSERT_TRUE(waitUntil([&] { return dismissals == 1; }));
    ASSERT_EQ(saved.size(), 1);
    ASSERT_EQ(catalogs.systems.systems().size(), 1);
    const auto stored = catalogs.systems.systems()[0];
    EXPECT_EQ(stored.name, QStringLiteral("UniFi Protect"));
    EXPECT_EQ(stored.host, QStringLiteral("10.0.0.5"));
    EXPECT_EQ(stored.apiKey, QStringLiteral("key-secret-1"));
    EXPECT_EQ(stored.username, QStringLiteral(" viewer "));
    EXPECT_EQ(stored.password, QStringLiteral(" pass-secret-1 "));
    EXPECT_EQ(stored.createdAt, kNow);
    for (const auto& line : logs.lines()) {
        EXPECT_FALSE(line.contains(QStringLiteral("key-secret-1"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("pass-secret-1"))) << line.toStdString();
    }

    // The local account removes the stored key; the discovered console's identity is merged in.
    auto console = DiscoveredUniFiProtectSystem::make(QStringLiteral("d1"), QStringLiteral("NVR"), QStringLiteral("10.0.0.5"),
                                                      443, UniFiProtectSystemIdentity::make(QStringLiteral("HW1"), {}, {}, {}));
    auto& local = makeEditor(console, stored);
    local.setUseAPIKey(false);
    local.save();
    ASSERT_TRUE(waitUntil([&] { return dismissals == 2; }));
    ASSERT_EQ(catalogs.systems.systems().size(), 1);
    const auto updated = catalogs.systems.systems()[0];
    EXPECT_EQ(updated.id, stored.id);
    EXPECT_FALSE(updated.apiKey);
    ASSERT_TRUE(updated.identity);
    EXPECT_EQ(updated.identity->hardwareID, QStringLiteral("HW1"));
}

TEST_F(UniFiProtectSystemEditorModelTests, AFailedSaveSaysWhyAndStaysOpen)
{
    auto& model = makeEditor();
    model.setHost(QStringLiteral("nvr/protect"));
    model.save();
    EXPECT_EQ(model.saveError(), QStringLiteral("Enter a valid host and port."));
    EXPECT_TRUE(catalogs.systems.systems().isEmpty());

    ManagedSpaceWriteLock::engage(kSetupSpace);
    model.setHost(QStringLiteral("10.0.0.5"));
    model.setAPIKey(QStringLiteral("key-1"));
    model.save();
    ASSERT_TRUE(waitUntil([&] { return model.saveError() != QStringLiteral("Enter a valid host and port."); }));
    EXPECT_FALSE(model.saveError()->isEmpty());
    EXPECT_TRUE(saved.isEmpty());
    EXPECT_EQ(dismissals, 0);
    EXPECT_EQ(model.host(), QStringLiteral("10.0.0.5"));
}

// A console is stored once: a record that would overwrite another stored system (same address in
// any letter case, or the same console identity) is not written, and the sentence names the
// system to edit instead. The system being edited may keep its own address.
TEST_F(UniFiProtectSystemEditorModelTests, ASecondSystemForAStoredConsoleIsRefusedWithTheSystemToEdit)
{
    const auto keyConsole = catalogs.stored(UniFiProtectSystemRecord::make(
        QUuid::createUuid(), QStringLiteral("Key Console"), QStringLiteral("nvr.lan"), 443, {}, {}, QStringLiteral("key-1"),
        UniFiProtectSystemIdentity::make(QStringLiteral("HW1"), {}, {}, {}), kNow, kNow));
    const auto other = catalogs.stored(UniFiProtectSystemRecord::make(QUuid::createUuid(), QStringLiteral("Garage NVR"),
                                                                      QStringLiteral("10.0.0.9"), 443, {}, {},
                                                                      QStringLiteral("key-2"), std::nullopt, kNow, kNow));
    const QList<UniFiProtectSystemRecord> before = catalogs.systems.systems();
    const QString refused = QStringLiteral("\u201CKey Console\u201D already connects to this console. Cancel, then choose Edit "
                                           "beside \u201CKey Console\u201D to change its name or how it signs in.");
    struct Case {
        const char* what;
        std::optional<DiscoveredUniFiProtectSystem> discovered;
        std::optional<UniFiProtectSystemRecord> system;
        QString host;
    };
    const Case cases[] = {
        {"by hand, same address in other letter case", std::nullopt, std::nullopt, QStringLiteral("NVR.lan")},
        {"found on the network under another address, same identity",
         DiscoveredUniFiProtectSystem::make(QStringLiteral("d1"), QStringLiteral("NVR"), QStringLiteral("10.0.0.7"), 443,
                                            UniFiProtectSystemIdentity::make(QStringLiteral("HW1"), {}, {}, {})),
         std::nullopt, QStringLiteral("10.0.0.7")},
        {"another stored system edited onto its address", std::nullopt, other, QStringLiteral("nvr.lan")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        saved.clear();
        dismissals = 0;
        auto& model = makeEditor(c.discovered, c.system);
        model.setName(QStringLiteral("Account Console"));
        model.setHost(c.host);
        model.setUseAPIKey(false);
        model.setUsername(QStringLiteral("viewer"));
        model.setPassword(QStringLiteral("secret"));
        model.save();
        EXPECT_EQ(model.saveError(), refused);
        QCoreApplication::processEvents();
        EXPECT_EQ(catalogs.systems.systems(), before);
        EXPECT_TRUE(saved.isEmpty());
        EXPECT_EQ(dismissals, 0);
    }

    // Editing the system itself, its address unchanged, saves as before.
    saved.clear();
    dismissals = 0;
    auto& editing = makeEditor(std::nullopt, keyConsole);
    editing.setName(QStringLiteral("Key Console 2"));
    editing.save();
    ASSERT_TRUE(waitUntil([&] { return dismissals == 1; }));
    EXPECT_FALSE(editing.saveError());
    ASSERT_EQ(catalogs.systems.systems().size(), 2);
    EXPECT_EQ(catalogs.systems.systems()[0].name, QStringLiteral("Key Console 2"));
    EXPECT_EQ(catalogs.systems.systems()[0].apiKey, QStringLiteral("key-1"));
}

} // namespace
