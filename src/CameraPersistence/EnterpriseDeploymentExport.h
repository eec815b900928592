#pragma once

#include "CameraPersistence/ManagedConfigurationError.h"
#include "CameraPersistence/OfflineDefaultsStore.h"
#include "CameraPersistence/SpaceConfigurationSnapshot.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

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

// The two files with which an administrator deploys a Space through an MDM system: the
// configuration document to host and the app-configuration property list. Both hold secrets
// (camera passwords, the enrollment token), so they are written readable by the owner only.
struct EnterpriseDeploymentExport {
    using Failure = std::variant<EnterpriseExportError, ManagedConfigurationError>;

    static inline const QString configurationFileName = QStringLiteral("orlentis-configuration.json");
    static inline const QString plistFileName = QStringLiteral("orlentis-jamf.plist");
    static inline const QString configurationURLDefaultsKey = QStringLiteral("Orlentis.enterprise.configurationURL.v1");
    // A Linux computer receives the plist's keys and values as one JSON object in the read-only
    // managed configuration file, which only root may write.
    static inline const QString managedFilePath = QStringLiteral("/etc/orlentis/managed.json");
    static inline const QString replaceHostedFileMessage =
        QStringLiteral("Replace the file at this URL. The computers' ") + managedFilePath
        + QStringLiteral(" already names it.");
    static inline const QString installMessage =
        QStringLiteral("Host the JSON file at the configuration URL, and give each computer the plist's keys and "
                       "values as one JSON object in ")
        + managedFilePath + QStringLiteral(", owned by root and writable by root only.");
    static inline const QString rotatePlistMessage =
        QStringLiteral("Put the new enrollment token into ") + managedFilePath
        + QStringLiteral(" on each computer before a wiped computer can enroll.");
    static inline const QString revokeMessage =
        QStringLiteral("The enrollment token was rotated and device sessions were revoked.");
    static inline const QString secretWarning = QStringLiteral(
        "This snapshot contains camera passwords. Every device that can download it receives all of them. The "
        "enrollment token is a bearer secret.");
    static const QStringList& plistKeyOrder();

    static std::optional<QString> acceptedConfigurationURL(QStringView text);
    static std::optional<QString> rememberedConfigurationURL(OfflineDefaultsStore& defaults);
    static void rememberConfigurationURL(const QString& url, OfflineDefaultsStore& defaults);
    static QString message(bool plistUnchanged);
    static QString errorDescription(const Failure& failure);

    static std::expected<EnterpriseExportOutcome, Failure> write(const SpaceConfigurationSnapshot& snapshot,
                                                                 const QString& token, const QString& configurationURL,
                                                                 const QString& folder, bool plistUnchanged);
    static std::expected<void, Failure> writePlist(const QString& token, const QString& configurationURL,
                                                   const QString& folder);

    // The configuration document: sorted keys, indented.
    static QByteArray documentBytes(const SpaceConfigurationSnapshot& snapshot);
    // The XML property list with the six keys in order; nothing when a value cannot be XML text.
    static std::optional<QByteArray> plistBytes(const QString& token, const QString& configurationURL);
};

} // namespace orlentis
