#include "Models/OrlentisError.h"

#include <gtest/gtest.h>

using orlentis::OrlentisError;

TEST(OrlentisError, TextsAndCodes)
{
    struct Case {
        OrlentisError error;
        std::int64_t code;
        QString text;
    };
    const Case cases[] = {
        {OrlentisError::failed(QStringLiteral("Plain")), 0, QStringLiteral("Plain")},
        {OrlentisError::failed(QString()), 0, QString()},
        {OrlentisError::invalidConfiguration(QStringLiteral("x")), 1, QStringLiteral("x")},
        {OrlentisError::unsupportedPlatform(QStringLiteral("x")), 2, QStringLiteral("Unsupported platform: x")},
        {OrlentisError::streamingConnectionFailed(QStringLiteral("x")), 3, QStringLiteral("Streaming connection failed: x")},
        {OrlentisError::streamingDecodeFailed(QStringLiteral("x")), 4, QStringLiteral("Streaming decode failed: x")},
        {OrlentisError::streamingUnsupportedCodec(QString()), 5, QStringLiteral("Unsupported codec: ")},
        {OrlentisError::networkRequestFailed(503, QStringLiteral(" Busy ")), 6,
         QStringLiteral("Network request failed (503):  Busy ")},
        // A status that came without its reason phrase says the standard one, never a bare colon.
        {OrlentisError::networkRequestFailed(404, QString()), 6, QStringLiteral("Network request failed (404): not found")},
        {OrlentisError::networkRequestFailed(404, QStringLiteral(" ")), 6, QStringLiteral("Network request failed (404): not found")},
        {OrlentisError::persistenceReadFailed(QStringLiteral("/a/b"), QStringLiteral("gone")), 7,
         QStringLiteral("Failed to read /a/b: gone")},
        {OrlentisError::persistenceWriteFailed(QStringLiteral("/a/b"), QStringLiteral("full")), 8,
         QStringLiteral("Failed to write /a/b: full")},
        {OrlentisError::persistenceCorruptData(QStringLiteral("/a")), 9, QStringLiteral("Corrupt data at /a")},
        {OrlentisError::persistenceFileNotFound(QStringLiteral("/a")), 10, QStringLiteral("File not found: /a")},
        {OrlentisError::recordingFileServerUnavailable(QStringLiteral("x")), 11, QStringLiteral("File server unavailable: x")},
        {OrlentisError::recordingEncryptionFailed(QStringLiteral("x")), 12, QStringLiteral("Recording encryption failed: x")},
        {OrlentisError::authenticationFailed(QStringLiteral("x")), 13, QStringLiteral("Authentication failed: x")},
        {OrlentisError::authenticationKeychainError(QStringLiteral("x")), 14, QStringLiteral("Keychain error: x")},
        {OrlentisError::streamingTimeout(), 15, QStringLiteral("Streaming connection timed out")},
        {OrlentisError::networkUnreachable(), 16, QStringLiteral("Network is unreachable")},
        {OrlentisError::networkInvalidResponse(), 17, QStringLiteral("Invalid network response")},
        {OrlentisError::recordingInsufficientStorage(), 18, QStringLiteral("Insufficient storage for recording")},
        {OrlentisError::authenticationTokenExpired(), 19, QStringLiteral("Authentication token expired")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(c.error.code(), c.code);
        EXPECT_EQ(c.error.errorDescription(), c.text);
        const nimbra::ErrorInfo info = c.error.errorInfo();
        EXPECT_EQ(info.domain, QStringLiteral("CameraModels.OrlentisError"));
        EXPECT_EQ(info.code, c.code);
        EXPECT_EQ(info.localizedDescription, c.text);
    }
}

TEST(OrlentisError, LogDescriptionNeverCarriesTheMessage)
{
    const auto info = OrlentisError::authenticationFailed(QStringLiteral("password hunter2 refused")).errorInfo();
    EXPECT_FALSE(info.safeLogDescription().contains(QStringLiteral("hunter2")));
    EXPECT_TRUE(info.safeLogDescription().contains(QStringLiteral("13")));
}

