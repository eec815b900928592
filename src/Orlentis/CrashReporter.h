#pragma once

#include "Orlentis/ShellServices.h"

#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace orlentis {

// Crash reports of our own. Installed, the reporter catches fatal signals on an alternate stack
// and writes the signal, the program counters, the executable mappings (file names only), the
// build id, version and channel to a 0600 file, then re-raises the signal so the system's core
// handling still runs. Never memory, arguments, environment or paths. At the next start the
// reports are posted over HTTPS to the configured endpoint, and at most five are kept.
class CrashReporter {
public:
    static constexpr int kKeptReports = 5;
    // The build value of the endpoint; our builds carry none, so reporting stays off.
    static constexpr const char16_t* kEndpointInfoKey = u"OrlentisCrashReportEndpoint";

    // The endpoint if every gate passes: allowed, and a text that is an https URL
    // with a host. Nothing is logged for a failed gate.
    static std::optional<QUrl> endpoint(bool allowed, const QVariantMap& info);

    // Installs the handlers, writing reports into `folder` (made 0700).
    static bool install(const QString& folder, const QString& version, const QString& channel);
    // The saved reports, oldest first; removes all but the newest `kKeptReports`.
    static QStringList pendingReports(const QString& folder);
    // Posts each report once (HTTPS only, no redirects) and removes the ones the endpoint took.
    static void upload(const QString& folder, const QUrl& endpoint, const QSslConfiguration& tls,
                       std::function<void()> finished = {});

    static QString defaultFolder();
};

// The crash reporting start of the application: the gates, then the reporter and the upload.
class CrashReporterStart final : public CrashReporting {
public:
    void start(bool allowed) override;
};

} // namespace orlentis
