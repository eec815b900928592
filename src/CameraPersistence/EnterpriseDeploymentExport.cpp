#include "CameraPersistence/EnterpriseDeploymentExport.h"

#include "CameraPersistence/ManagedAppSettings.h"
#include "CameraPersistence/ManagedSnapshotValidation.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orlentis {

namespace {

const OfflineDefaultsKey<std::optional<QString>>& rememberedKey()
{
    static const OfflineDefaultsKey<std::optional<QString>> key(
        EnterpriseDeploymentExport::configurationURLDefaultsKey.mid(OfflineDefaultsKey<int>::namespacePrefix.size()));
    return key;
}

QString temporaryPath(const QString& folder)
{
    return QDir(folder).filePath(QStringLiteral(".orlentis-")
                                 + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
                                 + QStringLiteral(".tmp"));
}

// Written whole and flushed before it is renamed into place; owner-only from creation on.
bool writeNewFile(const QString& path, const QByteArray& bytes)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        written += n;
    }
    const bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

bool renamePath(const QString& from, const QString& to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

void removePath(const QString& path) { ::unlink(QFile::encodeName(path).constData()); }

} // namespace

std::optional<QString> EnterpriseDeploymentExport::acceptedConfigurationURL(QStringView text)
{
    return ManagedSettingsInterpreter::acceptedConfigurationURL(text);
}

std::optional<QString> EnterpriseDeploymentExport::rememberedConfigurationURL(OfflineDefaultsStore& defaults)
{
    const auto stored = defaults.valueSynchronously(rememberedKey());
    if (!stored)
        return std::nullopt;
    return acceptedConfigurationURL(*stored);
}

void EnterpriseDeploymentExport::rememberConfigurationURL(const QString& url, OfflineDefaultsStore& defaults)
{
    const auto accepted = acceptedConfigurationURL(url);
    if (!accepted)
        return;
    (void)defaults.setSynchronously(std::optional<QString>(*accepted), rememberedKey());
}

QString EnterpriseDeploymentExport::message(bool plistUnchanged)
{
    return plistUnchanged ? replaceHostedFileMessage : installMessage;
}

QString EnterpriseDeploymentExport::errorDescription(const Failure& failure)
{
    if (const auto* error = std::get_if<ManagedConfigurationError>(&failure))
        return error->errorDescription();
    return std::get<EnterpriseExportError>(failure) == EnterpriseExportError::invalidConfigurationURL
        ? QStringLiteral("The configuration URL must be an https address with a host, and no user name or fragment.")
        : QStringLiteral("The deployment files could not be written.");
}

QByteArray EnterpriseDeploymentExport::documentBytes(const SpaceConfigurationSnapshot& snapshot)
{
    return QJsonDocument(snapshot.toJson()).toJson(QJsonDocument::Indented);
}

QByteArray EnterpriseDeploymentExport::managedFileBytes(const QString& token, const QString& configurationURL)
{
    return QJsonDocument(QJsonObject{
                             {QStringLiteral("ConfigurationURL"), configurationURL},
                             {QStringLiteral("EnrollmentToken"), token},
                             {QStringLiteral("Room"), QString()},
                             {QStringLiteral("Role"), QStringLiteral("viewer")},
                             {QStringLiteral("AudioEnabled"), false},
                             {QStringLiteral("PTZEnabled"), false},
                             {QStringLiteral("CaptureEnabled"), false},
                             {QStringLiteral("AutomationEnabled"), false},
                             {QStringLiteral("CrashReportsEnabled"), false},
                         })
        .toJson(QJsonDocument::Indented);
}

std::expected<EnterpriseExportOutcome, EnterpriseDeploymentExport::Failure> EnterpriseDeploymentExport::write(
    const SpaceConfigurationSnapshot& snapshot, const QString& token, const QString& configurationURL,
    const QString& folder, bool plistUnchanged)
{
    const auto url = acceptedConfigurationURL(configurationURL);
    if (!url)
        return std::unexpected<Failure>(EnterpriseExportError::invalidConfigurationURL);
    if (auto valid = ManagedSnapshotValidation::validate(snapshot); !valid)
        return std::unexpected<Failure>(valid.error());
    const QByteArray json = documentBytes(snapshot);
    const QByteArray managed = managedFileBytes(token, *url);
    if (json.isEmpty())
        return std::unexpected<Failure>(EnterpriseExportError::writeFailed);

    const QString jsonTarget = QDir(folder).filePath(configurationFileName);
    const QString managedTarget = QDir(folder).filePath(managedFileName);
    const QString jsonTemporary = temporaryPath(folder);
    const QString managedTemporary = temporaryPath(folder);
    // The previous JSON file stays reachable under a second name until the managed file is in place, so
    // a failure restores it instead of leaving the folder without one.
    const QString previousJSON = temporaryPath(folder);
    const auto fail = [&](bool restore) -> std::unexpected<Failure> {
        removePath(jsonTemporary);
        removePath(managedTemporary);
        if (restore) {
            if (QFileInfo::exists(previousJSON))
                renamePath(previousJSON, jsonTarget);
            else
                removePath(jsonTarget);
        }
        removePath(previousJSON);
        return std::unexpected<Failure>(EnterpriseExportError::writeFailed);
    };
    if (!writeNewFile(jsonTemporary, json) || !writeNewFile(managedTemporary, managed))
        return fail(false);
    if (QFileInfo::exists(jsonTarget)
        && ::link(QFile::encodeName(jsonTarget).constData(), QFile::encodeName(previousJSON).constData()) != 0)
        return fail(false);
    if (!renamePath(jsonTemporary, jsonTarget))
        return fail(false);
    if (!renamePath(managedTemporary, managedTarget))
        return fail(true);
    removePath(previousJSON);
    return EnterpriseExportOutcome{configurationURL, plistUnchanged, message(plistUnchanged)};
}

std::expected<void, EnterpriseDeploymentExport::Failure> EnterpriseDeploymentExport::writeManagedFile(
    const QString& token, const QString& configurationURL, const QString& folder)
{
    const auto url = acceptedConfigurationURL(configurationURL);
    if (!url)
        return std::unexpected<Failure>(EnterpriseExportError::invalidConfigurationURL);
    const QString temporary = temporaryPath(folder);
    if (!writeNewFile(temporary, managedFileBytes(token, *url)) || !renamePath(temporary, QDir(folder).filePath(managedFileName))) {
        removePath(temporary);
        return std::unexpected<Failure>(EnterpriseExportError::writeFailed);
    }
    return {};
}

} // namespace orlentis
