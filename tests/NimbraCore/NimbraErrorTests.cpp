#include "NimbraCore/NimbraError.h"

#include "NimbraCore/DiagnosticsInputError.h"

#include <gtest/gtest.h>

using namespace nimbra;

TEST(NimbraError, UserAndLogTexts)
{
    const QString otherwise = QStringLiteral("The service cannot be reached. You can continue offline.");
    struct Case {
        NimbraError error;
        QString user;
        QString log;
    };
    const Case cases[] = {
        {NimbraError::status(401), QStringLiteral("Your sign-in expired. Sign in with Apple again."),
         QStringLiteral("NimbraError.status(401)")},
        {NimbraError::status(403), QStringLiteral("This is not available for this version of the app."),
         QStringLiteral("NimbraError.status(403)")},
        {NimbraError::status(413),
         QStringLiteral("The log archive is too large to send. Choose a shorter timeframe and try again."),
         QStringLiteral("NimbraError.status(413)")},
        {NimbraError::status(429), QStringLiteral("Too many requests. Wait a little and try again."),
         QStringLiteral("NimbraError.status(429)")},
        {NimbraError::status(503), QStringLiteral("The service is not available right now. Try again later."),
         QStringLiteral("NimbraError.status(503)")},
        {NimbraError::status(404), QStringLiteral("The service could not complete the request (HTTP 404)."),
         QStringLiteral("NimbraError.status(404)")},
        {NimbraError::status(500), QStringLiteral("The service could not complete the request (HTTP 500)."),
         QStringLiteral("NimbraError.status(500)")},
        {NimbraError::transport(QStringLiteral("upload timed out")),
         QStringLiteral("The log archive took too long to send. Try again on a faster connection, or choose a "
                        "shorter timeframe."),
         QStringLiteral("NimbraError.transport")},
        {NimbraError::transport(QStringLiteral("Upload timed out")), otherwise, QStringLiteral("NimbraError.transport")},
        {NimbraError::transport(QStringLiteral("host https://u:p@x/ unreachable")), otherwise,
         QStringLiteral("NimbraError.transport")},
        {NimbraError::invalidResponse(),
         QStringLiteral("The service gave an answer this version does not understand."),
         QStringLiteral("NimbraError.invalidResponse")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.errorDescription(), c.user) << c.log.toStdString();
        EXPECT_EQ(c.error.safeLogDescription(), c.log);
        const ErrorInfo info = c.error.errorInfo();
        EXPECT_EQ(info.safeLogDescription(), c.log);
        EXPECT_EQ(info.localizedDescription, c.user);
    }
}

TEST(NimbraError, EqualityByCaseAndPayload)
{
    EXPECT_EQ(NimbraError::status(404), NimbraError::status(404));
    EXPECT_NE(NimbraError::status(404), NimbraError::status(500));
    EXPECT_EQ(NimbraError::transport(QStringLiteral("a")), NimbraError::transport(QStringLiteral("a")));
    EXPECT_NE(NimbraError::transport(QStringLiteral("a")), NimbraError::transport(QStringLiteral("b")));
    EXPECT_NE(NimbraError::status(0), NimbraError::invalidResponse());
    EXPECT_NE(NimbraError::transport(QString()), NimbraError::invalidResponse());
}

TEST(DiagnosticsInputError, UserAndLogTexts)
{
    using Kind = DiagnosticsInputError::Kind;
    struct Case {
        Kind kind;
        const char* user;
        const char* log;
    };
    const Case cases[] = {
        {Kind::emptyArchive, "The log archive is empty or could not be read. Try again.",
         "DiagnosticsInputError.emptyArchive"},
        {Kind::archiveTooLarge, "The log archive is too large to send. Choose a shorter timeframe and try again.",
         "DiagnosticsInputError.archiveTooLarge"},
        {Kind::descriptionTooLong, "The description is too long. Shorten it and try again.",
         "DiagnosticsInputError.descriptionTooLong"},
    };
    for (const auto& c : cases) {
        const DiagnosticsInputError error(c.kind);
        EXPECT_EQ(error.errorDescription(), QString::fromUtf8(c.user));
        EXPECT_EQ(error.safeLogDescription(), QString::fromUtf8(c.log));
        EXPECT_EQ(error.errorInfo().safeLogDescription(), QString::fromUtf8(c.log));
    }
}
