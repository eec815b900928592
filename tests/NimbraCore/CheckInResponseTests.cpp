#include "NimbraCore/CheckInResponse.h"
#include "NimbraCore/NimbraLogger.h"

#include "JsonText.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace nimbra;
using nimbra::test::object;
using Session = CheckInResponse::Session;

namespace {

// Collects what the process-wide sink receives while it lives.
class LogRecorder {
public:
    struct Line {
        NimbraLogger::Level level;
        QString category;
        QString message;
    };
    LogRecorder()
    {
        NimbraLogger::setSink([this](NimbraLogger::Level level, const QString& category, const QString& message) {
            std::lock_guard lock(m_lock);
            m_lines.append({level, category, message});
        });
    }
    ~LogRecorder() { NimbraLogger::setSink(nullptr); }
    QList<Line> lines() const
    {
        std::lock_guard lock(m_lock);
        return m_lines;
    }

private:
    mutable std::mutex m_lock;
    QList<Line> m_lines;
};

const AccountSummary kAccount{QStringLiteral("A-1"), QStringLiteral("ann@example.com"), QStringLiteral("Ann")};

} // namespace

TEST(CheckInResponse, ReadsStatusSessionAndAccountFromOneObject)
{
    LogRecorder log;
    const auto answer = CheckInResponse::fromJson(object(
        R"({"productionVersion":"1.4","isPrerelease":false,"accountConfigured":true,"session":"valid",
            "account":{"accountID":"A-1","email":"ann@example.com","name":"Ann","plan":"pro"},"extra":[1]})"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->session, Session::valid);
    EXPECT_EQ(answer->account, kAccount);
    EXPECT_EQ(answer->status.productionVersion, QStringLiteral("1.4"));
    EXPECT_EQ(answer->status.isPrerelease, false);
    EXPECT_TRUE(answer->status.accountConfigured);
    EXPECT_TRUE(answer->status.diagnosticsEnabled);
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(CheckInResponse, MissingOrNullAccountIsAbsent)
{
    for (const char* text : {R"({"session":"revoked"})", R"({"session":"revoked","account":null})"}) {
        const auto answer = CheckInResponse::fromJson(object(text));
        ASSERT_TRUE(answer) << text;
        EXPECT_EQ(answer->session, Session::revoked);
        EXPECT_EQ(answer->account, std::nullopt);
    }
}

TEST(CheckInResponse, UnknownSessionTextReadsAsNoneWithOneWarning)
{
    for (const char* session : {"Valid", "", "paused", " valid"}) {
        LogRecorder log;
        QJsonObject json = object(
            R"({"minimumVersion":"1.0","account":{"accountID":"A-1","email":"ann@example.com","name":"Ann"}})");
        json.insert(QStringLiteral("session"), QString::fromUtf8(session));
        const auto answer = CheckInResponse::fromJson(json);
        ASSERT_TRUE(answer) << session;
        EXPECT_EQ(answer->session, Session::none);
        EXPECT_EQ(answer->account, kAccount);
        EXPECT_EQ(answer->status.minimumVersion, QStringLiteral("1.0"));

        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1) << session;
        EXPECT_EQ(lines[0].level, NimbraLogger::Level::warning);
        EXPECT_EQ(lines[0].category, QStringLiteral("nimbra.transport"));
        EXPECT_TRUE(lines[0].message.endsWith(u"A session state this version does not recognise was read as none"));
    }
}

TEST(CheckInResponse, FailuresRejectTheWholeAnswerSilently)
{
    struct Case {
        const char* json;
        const char* path;
    };
    for (const Case& c : {
             Case{R"({})", "session"},
             Case{R"({"session":null})", "session"},
             Case{R"({"session":3})", "session"},
             Case{R"({"session":"valid","isDeprecated":"no"})", "isDeprecated"},
             Case{R"({"session":"valid","account":{"accountID":"A-1","email":"e"}})", "account.name"},
             Case{R"({"session":"valid","account":{"accountId":"A-1","email":"e","name":"n"}})", "account.accountID"},
             Case{R"({"session":"valid","account":"A-1"})", "account"},
         }) {
        LogRecorder log;
        const auto answer = CheckInResponse::fromJson(object(c.json));
        ASSERT_FALSE(answer) << c.json;
        EXPECT_EQ(answer.error().path, QString::fromUtf8(c.path)) << c.json;
        EXPECT_TRUE(log.lines().isEmpty()) << c.json;
    }
}

TEST(CheckInResponse, SessionOnItsOwnIsStrict)
{
    for (const Session session : {Session::none, Session::valid, Session::expired, Session::revoked}) {
        EXPECT_EQ(CheckInResponse::sessionFromJson(CheckInResponse::sessionToJson(session)), session);
        EXPECT_EQ(CheckInResponse::sessionFromRawValue(CheckInResponse::rawValue(session)), session);
    }
    EXPECT_EQ(CheckInResponse::rawValue(Session::expired), QStringLiteral("expired"));
    for (const char16_t* other : {u"Valid", u"", u"paused"}) {
        EXPECT_EQ(CheckInResponse::sessionFromRawValue(other), std::nullopt);
        EXPECT_FALSE(CheckInResponse::sessionFromJson(QJsonValue(QString::fromUtf16(other))));
    }
    EXPECT_FALSE(CheckInResponse::sessionFromJson(QJsonValue(1)));
}
