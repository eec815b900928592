#pragma once

#include <QString>
#include <QUrl>

namespace nimbra {

// Where the maker's service is and how the browser sign-in comes back to this application.
struct NimbraConfiguration {
    QString projectID;
    QUrl baseURL;
    QString authCallbackScheme;

    static const QUrl& productionBaseURL();
    static const QUrl& stagingBaseURL();

    // baseURL + "/" + projectID + "/v1", the project identifier as one path segment; endpoint paths
    // ("devices/check-in") go after it. Note that QUrl::resolved() would drop the "v1" segment.
    QUrl apiURL() const;

    bool operator==(const NimbraConfiguration&) const = default;
};

} // namespace nimbra
