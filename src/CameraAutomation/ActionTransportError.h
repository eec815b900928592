#pragma once

#include "NimbraCore/ErrorInfo.h"

#include <QNetworkReply>
#include <QString>
#include <QUrl>

namespace orlentis {

// A transport failure of an HTTP action as one fixed sentence per kind. Qt's own error texts
// hold the request URL with its query (event data, tokens), so they never reach the history or
// the log; the URL travels only as the failing URL, whose query the log redacts.
struct ActionTransportError {
    enum class Kind { timedOut, cannotConnect, hostNotFound, connectionLost, secureConnectionFailed, cancelled, other };

    Kind kind = Kind::other;
    QUrl failingURL;

    static ActionTransportError from(QNetworkReply::NetworkError error, const QUrl& url, bool timedOut);

    QString message() const;
    nimbra::ErrorInfo errorInfo() const;
    bool operator==(const ActionTransportError&) const = default;
};

} // namespace orlentis
