#pragma once

#include "CameraPersistence/ManagedConfigurationError.h"
#include "CameraPersistence/OfflineDefaultsStore.h"
#include "CameraPersistence/SpaceConfigurationSnapshot.h"

#include <QByteArray>
#include <QString>

#include <expected>
#include <optional>
#include <variant>

namespace orlentis {

enum class EnterpriseExportError { invalidConfigurationURL, writeFailed };

struct EnterpriseExportOutcome {
    QString configurationURL;
    bool plistUnchanged = false;
    QString message;
    bool operator==(const EnterpriseExportOutcome&) const = default;
};

// The two files with which an administrator deploys a Space to Linux computers: the
// configuration document to host, and the managed file each computer takes as
// /etc/orlentis/managed.json (one JSON object, ready but for its room). Both hold secrets (camera
// and camera-system credentials, the enrollment token), so they are written readable by the owner
// only.
struct EnterpriseDeploymentExport {
    using Failure = std::variant<EnterpriseExportError, ManagedConfigurationError>;

    static inline const QString configurationFileName = QStringLiteral("orlentis-configuration.json");
    static inline const QString managedFileName = QStringLiteral("orlentis-managed.json");
    static inline const QString configurationURLDefaultsKey = QStringLiteral("Orlentis.enterprise.configurationURL.v1");
    // Where a Linux computer reads its managed configuration; only root may write it.
    static inline const QString managedFilePath = QStringLiteral("/etc/orlentis/managed.json");
    static inline const QString replaceHostedFileMessage =
        QStringLiteral("Replace the file at this URL. The computers' ") + managedFilePath
        + QStringLiteral(" already names it.");
    static inline const QString installMessage =
        QStringLiteral("Host ") + configurationFileName
        + QStringLiteral(" at the configuration URL. On each computer, put ") + managedFileName
        + QStringLiteral(" at ") + managedFilePath
        + QStringLiteral(", owned by root and writable by root only, and set its \"Room\" to the name of the camera "
                         "group that computer plays. orlentis-managed --help says what each key holds.");
    static inline const QString rotateManagedFileMessage =
        QStringLiteral("Put the new enrollment token from ") + managedFileName + QStringLiteral(" into ")
        + managedFilePath + QStringLiteral(" on each computer before a wiped computer can enroll.");
    static inline const QString revokeMessage =
        QStringLiteral("The enrollment token was rotated and device sessions were revoked.");
    static inline const QString secretWarning = QStringLiteral(
        "This snapshot contains camera passwords, the UniFi Protect consoles' passwords and API keys, and the Rhombus "
        "API keys. Every device that can download it receives all of them. The enrollment token is a bearer secret.");

    static std::optional<QString> acceptedConfigurationURL(QStringView text);
    static std::optional<QString> rememberedConfigurationURL(OfflineDefaultsStore& defaults);
    static void rememberConfigurationURL(const QString& url, OfflineDefaultsStore& defaults);
    static QString message(bool plistUnchanged);
    static QString errorDescription(const Failure& failure);

    static std::expected<EnterpriseExportOutcome, Failure> write(const SpaceConfigurationSnapshot& snapshot,
                                                                 const QString& token, const QString& configurationURL,
                                                                 const QString& folder, bool plistUnchanged);
    static std::expected<void, Failure> writeManagedFile(const QString& token, const QString& configurationURL,
                                                         const QString& folder);

    // The configuration document: sorted keys, indented.
    static QByteArray documentBytes(const SpaceConfigurationSnapshot& snapshot);
    // The managed file: the address, the token, the viewer role, every feature switch off and an
    // empty room for the administrator to fill in. No device-management variable: nothing on Linux
    // replaces one, and a computer refuses a file that holds one.
    static QByteArray managedFileBytes(const QString& token, const QString& configurationURL);
};

} // namespace orlentis
