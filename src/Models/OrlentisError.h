#pragma once

#include "NimbraCore/ErrorInfo.h"

#include <QString>

#include <cstdint>

namespace orlentis {

// The shared error of the camera modules. Each case carries what went wrong and yields a finished
// user-facing sentence; its code is fixed (cases with values first, then those without) because
// logs and diagnostics report it.
class OrlentisError {
public:
    enum class Case {
        failed = 0,
        invalidConfiguration = 1,
        unsupportedPlatform = 2,
        streamingConnectionFailed = 3,
        streamingDecodeFailed = 4,
        streamingUnsupportedCodec = 5,
        networkRequestFailed = 6,
        persistenceReadFailed = 7,
        persistenceWriteFailed = 8,
        persistenceCorruptData = 9,
        persistenceFileNotFound = 10,
        recordingFileServerUnavailable = 11,
        recordingEncryptionFailed = 12,
        authenticationFailed = 13,
        authenticationKeychainError = 14,
        streamingTimeout = 15,
        networkUnreachable = 16,
        networkInvalidResponse = 17,
        recordingInsufficientStorage = 18,
        authenticationTokenExpired = 19,
    };

    static constexpr const char16_t* kDomain = u"CameraModels.OrlentisError";

    static OrlentisError failed(const QString& text) { return {Case::failed, text}; }
    static OrlentisError invalidConfiguration(const QString& text) { return {Case::invalidConfiguration, text}; }
    static OrlentisError unsupportedPlatform(const QString& text) { return {Case::unsupportedPlatform, text}; }
    static OrlentisError streamingConnectionFailed(const QString& text) { return {Case::streamingConnectionFailed, text}; }
    static OrlentisError streamingDecodeFailed(const QString& text) { return {Case::streamingDecodeFailed, text}; }
    static OrlentisError streamingUnsupportedCodec(const QString& text) { return {Case::streamingUnsupportedCodec, text}; }
    static OrlentisError networkRequestFailed(std::int64_t statusCode, const QString& message);
    static OrlentisError persistenceReadFailed(const QString& path, const QString& underlying);
    static OrlentisError persistenceWriteFailed(const QString& path, const QString& underlying);
    static OrlentisError persistenceCorruptData(const QString& path) { return {Case::persistenceCorruptData, path}; }
    static OrlentisError persistenceFileNotFound(const QString& path) { return {Case::persistenceFileNotFound, path}; }
    static OrlentisError recordingFileServerUnavailable(const QString& text) { return {Case::recordingFileServerUnavailable, text}; }
    static OrlentisError recordingEncryptionFailed(const QString& text) { return {Case::recordingEncryptionFailed, text}; }
    static OrlentisError authenticationFailed(const QString& text) { return {Case::authenticationFailed, text}; }
    static OrlentisError authenticationKeychainError(const QString& text) { return {Case::authenticationKeychainError, text}; }
    static OrlentisError streamingTimeout() { return {Case::streamingTimeout, {}}; }
    static OrlentisError networkUnreachable() { return {Case::networkUnreachable, {}}; }
    static OrlentisError networkInvalidResponse() { return {Case::networkInvalidResponse, {}}; }
    static OrlentisError recordingInsufficientStorage() { return {Case::recordingInsufficientStorage, {}}; }
    static OrlentisError authenticationTokenExpired() { return {Case::authenticationTokenExpired, {}}; }

    Case errorCase() const { return m_case; }
    std::int64_t code() const { return static_cast<std::int64_t>(m_case); }
    static QString domain() { return QString::fromUtf16(kDomain); }

    // The associated values: `text` is the single text of the one-text cases, the message of
    // `networkRequestFailed` and the path of the persistence cases.
    const QString& text() const { return m_text; }
    const QString& message() const { return m_text; }
    const QString& path() const { return m_text; }
    std::int64_t statusCode() const { return m_statusCode; }
    const QString& underlying() const { return m_underlying; }

    // The user-facing sentence; associated texts are inserted as they are.
    QString errorDescription() const;

    nimbra::ErrorInfo errorInfo() const;

private:
    OrlentisError(Case errorCase, QString text, std::int64_t statusCode = 0, QString underlying = {})
        : m_case(errorCase), m_text(std::move(text)), m_statusCode(statusCode), m_underlying(std::move(underlying))
    {
    }

    Case m_case;
    QString m_text;
    std::int64_t m_statusCode = 0;
    QString m_underlying;
};

} // namespace orlentis
