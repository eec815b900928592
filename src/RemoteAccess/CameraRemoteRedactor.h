#pragma once

#include <QSet>
#include <QString>
#include <QUrl>

#include <map>
#include <optional>

namespace orlentis {

// One structured log event of the remote client; its metadata never holds a header, body or token.
struct CameraRemoteLogEvent {
    enum class Level { debug, info, warning, error };

    Level level = Level::debug;
    QString message;
    std::map<QString, QString> metadata;

    bool operator==(const CameraRemoteLogEvent&) const = default;
};

// Keeps credentials out of log events: masks tokens, sensitive headers, query values and the
// path segment after a sensitive marker, and drops user info.
struct CameraRemoteRedactor {
    static inline const QString kUnreadableURL = QStringLiteral("\u2039unreadable URL\u203a");

    QString replacement = QStringLiteral("redacted");
    int visibleSuffixCharacterCount = 4;
    QSet<QString> sensitiveHeaderNames;
    QSet<QString> sensitiveQueryItemNames;
    QSet<QString> sensitivePathMarkers;

    CameraRemoteRedactor(QString replacement, int visibleSuffixCharacterCount, const QSet<QString>& headerNames,
                         const QSet<QString>& queryItemNames, const QSet<QString>& pathMarkers);
    static const CameraRemoteRedactor& standard();

    // "redacted...wxyz" with the last characters (graphemes) visible, or the replacement alone.
    QString token(const std::optional<QString>& value) const;
    std::map<QString, QString> headers(const std::map<QString, QString>& fields) const;
    // The redacted absolute address; an address that cannot be taken apart is never shown.
    QString url(const QUrl& url) const;
};

} // namespace orlentis
