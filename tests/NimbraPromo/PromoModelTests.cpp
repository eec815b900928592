#include "NimbraPromo/PromoModel.h"
#include "NimbraTransport/QtNetworkTransport.h"
#include "Platform/DefaultsDatabase.h"
#include "Support/FakeServiceServer.h"
#include "Support/TestEnvironment.h"

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace nimbra;
using orlentis::DefaultsDatabase;
using orlentis::test::FakeAnswer;
using orlentis::test::FakeServiceServer;

namespace {

QByteArray appsBody(std::initializer_list<const char*> names)
{
    QByteArray list;
    for (const char* name : names) {
        if (!list.isEmpty())
            list += ',';
        list += QByteArrayLiteral("{\"id\":\"") + name + "\",\"project\":\"" + (QByteArray(name) == "self" ? "orlentis" : "other")
            + "\",\"name\":\"" + name + "\",\"shortDescription\":\"About " + name
            + "\",\"platforms\":[\"macos\"],\"websiteURL\":\"https://" + name + ".example.com/\"}";
    }
    return "{\"apps\":[" + list + "]}";
}

class PromoModelTests : public ::testing::Test {
protected:
    NimbraClient makeClient()
    {
        return NimbraClient(NimbraConfiguration{.projectID = QStringLiteral("orlentis"),
                                                .baseURL = server.baseURL(),
                                                .authCallbackScheme = QStringLiteral("orlentis")},
                            ClientIdentity{.bundleID = QStringLiteral("com.tessmor.Orlentis"),
                                           .version = QStringLiteral("1.2"),
                                           .build = QStringLiteral("7"),
                                           .channel = DistributionChannel::direct(),
                                           .platform = ClientPlatform::linux},
                            std::make_shared<QtNetworkTransport>(), [] { return true; });
    }
    std::shared_ptr<DefaultsDatabase> defaults()
    {
        if (!m_defaults)
            m_defaults = *DefaultsDatabase::open(m_folder.filePath(QStringLiteral("defaults.sqlite")));
        return m_defaults;
    }
    QString databasePath() const { return m_folder.filePath(QStringLiteral("defaults.sqlite")); }

    FakeServiceServer server;

private:
    QTemporaryDir m_folder;
    std::shared_ptr<DefaultsDatabase> m_defaults;
};

QList<QString> names(const QList<PromotedApp>& apps)
{
    QList<QString> result;
    for (const auto& app : apps)
        result.append(app.name);
    return result;
}

} // namespace

TEST_F(PromoModelTests, SharesOneRequestSendsItsEntityTagAndKeepsTheListOn304AndFailure)
{
    server.enqueue(FakeAnswer{.status = 200, .headers = {{"etag", "\"v1\""}}, .body = appsBody({"alpha", "self"})});
    PromoModel model(makeClient(), defaults(), QStringLiteral("Nimbra.otherApps"), true);
    EXPECT_FALSE(model.loadedAt());

    // Two loads at once: one GET, both return after it.
    auto first = model.load();
    auto second = model.load();
    EXPECT_TRUE(model.isLoading());
    QCoro::waitFor(std::move(first));
    QCoro::waitFor(std::move(second));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_FALSE(server.requests()[0].header("If-None-Match"));
    EXPECT_EQ(names(model.apps()), (QList<QString>{"alpha", "self"}));
    EXPECT_EQ(names(model.visibleApps()), (QList<QString>{"alpha"}));
    EXPECT_FALSE(model.isLoading());
    ASSERT_TRUE(model.loadedAt());

    // 304: the list, its tag and the cache stand.
    server.enqueue(FakeAnswer{.status = 304, .body = {}});
    QCoro::waitFor(model.load());
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests()[1].header("If-None-Match"), QByteArray("\"v1\""));
    EXPECT_EQ(names(model.apps()), (QList<QString>{"alpha", "self"}));
    EXPECT_FALSE(model.loadFailed());

    // A failure keeps the list and says so; the next answer without a tag clears the tag.
    server.enqueue(FakeAnswer::json(500, "{}"));
    QCoro::waitFor(model.load());
    EXPECT_TRUE(model.loadFailed());
    EXPECT_EQ(names(model.apps()), (QList<QString>{"alpha", "self"}));
    EXPECT_EQ(server.requests()[2].header("If-None-Match"), QByteArray("\"v1\""));
    server.enqueue(FakeAnswer::json(200, appsBody({"beta"})));
    QCoro::waitFor(model.load());
    EXPECT_FALSE(model.loadFailed());
    EXPECT_EQ(names(model.apps()), (QList<QString>{"beta"}));
    server.enqueue(FakeAnswer::json(200, appsBody({"beta"})));
    QCoro::waitFor(model.load());
    EXPECT_FALSE(server.requests()[4].header("If-None-Match"));
}

TEST_F(PromoModelTests, TheCacheRestoresTheListAndTagAndPythonReadsIt)
{
    {
        server.enqueue(FakeAnswer{.status = 200, .headers = {{"ETag", "W/\"v7\""}}, .body = appsBody({"alpha", "beta"})});
        PromoModel model(makeClient(), defaults(), QStringLiteral("Nimbra.otherApps"), false);
        QCoro::waitFor(model.load());
    }
    // Another reader of the database sees the stored list as JSON.
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sqlite3, json, sys\n"
                                 "db = sqlite3.connect(sys.argv[1])\n"
                                 "(value,) = db.execute(\"select value from defaults where key = 'Nimbra.otherApps'\").fetchone()\n"
                                 "cache = json.loads(value)\n"
                                 "print(cache['etag'], [a['name'] for a in cache['apps']], type(cache['loadedAt']).__name__)\n"),
                  databasePath()});
    ASSERT_TRUE(python.waitForFinished(20000));
    EXPECT_EQ(python.readAllStandardOutput().trimmed(), QByteArray("W/\"v7\" ['alpha', 'beta'] float")) << python.readAllStandardError().toStdString();

    // A new model starts from the cache and asks with its tag; a 304 leaves it as it was.
    server.enqueue(FakeAnswer{.status = 304, .body = {}});
    PromoModel restored(makeClient(), defaults(), QStringLiteral("Nimbra.otherApps"), false);
    EXPECT_EQ(names(restored.apps()), (QList<QString>{"alpha", "beta"}));
    ASSERT_TRUE(restored.loadedAt());
    QCoro::waitFor(restored.load());
    EXPECT_EQ(server.requests().back().header("If-None-Match"), QByteArray("W/\"v7\""));

    // A cache that does not decode starts the model empty.
    ASSERT_TRUE(defaults()->setValue(QStringLiteral("Nimbra.otherApps"), DefaultsDatabase::Value::fromData("{\"apps\":5}")));
    PromoModel empty(makeClient(), defaults(), QStringLiteral("Nimbra.otherApps"), false);
    EXPECT_TRUE(empty.apps().isEmpty());
    EXPECT_FALSE(empty.loadedAt());
}

TEST_F(PromoModelTests, KeepsAtMost200AppsAndReportsTapsUnderOneEncodedSegment)
{
    QByteArray list = "{\"apps\":[";
    for (int i = 0; i < 250; ++i) {
        if (i)
            list += ',';
        list += "{\"id\":\"" + QByteArray::number(i) + "\",\"project\":\"p\",\"name\":\"n\",\"shortDescription\":\"\",\"platforms\":[]}";
    }
    server.enqueue(FakeAnswer::json(200, list + "]}"));
    PromoModel model(makeClient(), defaults(), QStringLiteral("Nimbra.otherApps"), false);
    QCoro::waitFor(model.load());
    EXPECT_EQ(model.apps().size(), 200);

    PromotedApp app{.id = QStringLiteral("a/b?c"), .project = "p", .name = "n", .shortDescription = "", .platforms = {}};
    model.reportTap(app, OurAppDestination::testFlight);
    ASSERT_TRUE(orlentis::test::waitUntil([&] { return server.requests().size() == 2; }));
    EXPECT_EQ(server.requests()[1].method, QByteArray("POST"));
    EXPECT_TRUE(server.requests()[1].target.endsWith("/apps/a%2Fb%3Fc/clicks")) << server.requests()[1].target.toStdString();
    EXPECT_EQ(server.requests()[1].body, QByteArray("{\"destination\":\"testflight\"}"));
    // "." would name another resource: nothing is sent.
    app.id = QStringLiteral("..");
    model.reportTap(app, OurAppDestination::website);
    QCoro::waitFor(QCoro::sleepFor(std::chrono::milliseconds(300)));
    EXPECT_EQ(server.requests().size(), 2);
}
