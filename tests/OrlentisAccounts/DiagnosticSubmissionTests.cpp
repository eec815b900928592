#include "OrlentisAccounts/DiagnosticSubmission.h"

#include "NimbraTransport/QtNetworkTransport.h"
#include "Support/FakeServiceServer.h"
#include "Support/LogCapture.h"
#include "Support/TestEnvironment.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace orlentis;
using orlentis::test::CapturedRequest;
using orlentis::test::FakeAnswer;
using orlentis::test::FakeServiceServer;

namespace {

const QByteArray kTicket = R"({"id":"T1","reference":"REF-7","uploadToken":"UP"})";
const QByteArray kReceipt = R"({"id":"T1","reference":"REF-7","receivedAt":"2026-12-14T03:00:00Z"})";

class DiagnosticSubmissionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        archive = orlentis::test::temporaryHome() + QStringLiteral("/Orlentis-Support.zip");
        QFile file(archive);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(64, 'z'));
    }

    DiagnosticSubmission::Result submit(std::optional<StoredAccount> account, const QString& description)
    {
        nimbra::NimbraClient client(nimbra::NimbraConfiguration{.projectID = QStringLiteral("orlentis"),
                                                                .baseURL = server.baseURL(),
                                                                .authCallbackScheme = QStringLiteral("orlentis")},
                                    nimbra::ClientIdentity{.bundleID = QStringLiteral("com.tessmor.Orlentis"),
                                                           .version = QStringLiteral("1.2"),
                                                           .build = QStringLiteral("7")},
                                    std::make_shared<nimbra::QtNetworkTransport>(), [] { return true; });
        const DeviceDescription device{.id = QStringLiteral("DEVICE-ID-1"),
                                       .model = QStringLiteral("ThinkPad"),
                                       .osVersion = QStringLiteral("Linux 12"),
                                       .locale = QStringLiteral("en_GB"),
                                       .name = QStringLiteral("Desk")};
        return QCoro::waitFor(DiagnosticSubmission::submit(client, device, std::move(account), archive, description,
                                                           QString()));
    }

    QList<CapturedRequest> withMethod(const QByteArray& method) const
    {
        QList<CapturedRequest> found;
        for (const auto& request : server.requests())
            if (request.method == method)
                found.append(request);
        return found;
    }

    FakeServiceServer server;
    QString archive;
};

} // namespace

TEST_F(DiagnosticSubmissionTest, RetriesAnUnavailableUploadOnceButNotAServerError)
{
    struct Row {
        const char* name;
        int firstUpload;
        bool succeeds;
        int uploads;
    };
    for (const Row& row : {Row{"503 is retried", 503, true, 2}, Row{"500 is not", 500, false, 1}}) {
        server.setFallback(FakeAnswer::json(200, kReceipt));
        server.enqueue(FakeAnswer::json(200, kTicket));
        server.enqueue(FakeAnswer::json(row.firstUpload, "{}"));
        const auto before = withMethod("PUT").size();
        orlentis::test::LogCapture log(QStringLiteral("account"));
        const auto receipt = submit(std::nullopt, QStringLiteral("It froze."));
        EXPECT_EQ(receipt.has_value(), row.succeeds) << row.name;
        EXPECT_EQ(withMethod("PUT").size() - before, row.uploads) << row.name;
        EXPECT_EQ(log.containing(QStringLiteral("Diagnostic archive received by the service: reference REF-7")).size(),
                  row.succeeds ? 1 : 0)
            << row.name;
    }
}

TEST_F(DiagnosticSubmissionTest, SendsARedactedDescriptionWithinTheLimitAndATokenOnlyWhenSignedIn)
{
    server.enqueue(FakeAnswer::json(200, kTicket));
    server.setFallback(FakeAnswer::json(200, kReceipt));
    // At the limit already; redaction makes it longer, and the cut comes after it.
    const QString description = QStringLiteral("https://u:p@h/?k=v ") + QString(4000 - 19, u'x');
    ASSERT_TRUE(submit(std::nullopt, description).has_value());
    const auto posted = withMethod("POST").at(0);
    EXPECT_FALSE(posted.header("Authorization").has_value());
    const QString sent = QJsonDocument::fromJson(posted.body).object().value(QStringLiteral("description")).toString();
    EXPECT_TRUE(sent.startsWith(QStringLiteral("https://<redacted>@h/?k=<redacted> ")));
    EXPECT_LE(sent.size(), 4000);

    server.enqueue(FakeAnswer::json(200, kTicket));
    StoredAccount signedIn;
    signedIn.accountID = QStringLiteral("A1");
    signedIn.token = QStringLiteral("SESSION");
    ASSERT_TRUE(submit(signedIn, QStringLiteral("x")).has_value());
    EXPECT_EQ(withMethod("POST").at(1).header("Authorization"), QByteArray("Bearer SESSION"));

    signedIn.token.clear(); // an expired session sends anonymously
    server.enqueue(FakeAnswer::json(200, kTicket));
    ASSERT_TRUE(submit(signedIn, QStringLiteral("x")).has_value());
    EXPECT_FALSE(withMethod("POST").at(2).header("Authorization").has_value());
}
