// What the UniFiProtectClient*.cpp files share: the load and exchange records, the console paths, the log's system text.
#pragma once

#include "CameraProtect/UniFiProtectClient.h"
#include "NimbraCore/UuidText.h"

#include <QNetworkCookie>
#include <QNetworkReply>

namespace orlentis {

inline const QString kLoginPath = QStringLiteral("/api/auth/login");
inline const QString kCamerasPath = QStringLiteral("/proxy/protect/integration/v1/cameras");

// Aborts a reply that has not ended. One whose failure Qt has already taken in ends by itself;
// aborting it as well makes Qt report a second error ("Internal problem").
inline void abortUnlessEnded(QNetworkReply* reply)
{
    if (!reply->isFinished() && reply->error() == QNetworkReply::NoError)
        reply->abort();
}

// The system's id as written in log lines.
inline QString systemText(const UniFiProtectSystemRecord& system)
{
    return nimbra::uuidText(system.id);
}

struct UniFiProtectClient::Load {
    int id = 0;
    int generation = 0;
    bool refetchesStreams = false;
    bool done = false;
    std::optional<Result<UniFiProtectBootstrap>> result;
    std::optional<Result<void>> voidResult;
};

struct UniFiProtectClient::Exchange {
    bool hasResponse = false;
    int status = 0;
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QList<QNetworkCookie> setCookies;
    int networkError = 0;
    QString errorText;
    bool oversized = false;
    bool timedOut = false;
    std::optional<QString> trustFailure;
};

} // namespace orlentis
