#include "CameraPersistence/EnterpriseDeploymentExport.h"

#include "CameraPersistence/ManagedAppSettings.h"
#include "CameraPersistence/ManagedSnapshotValidation.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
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

std::optional<QString> xmlText(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // XML 1.0 cannot hold C0 controls other than tab, line feed and carriage return.
        if (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r')
            return std::nullopt;
        if (u == 0xFFFE || u == 0xFFFF)
            return std::nullopt;
        if (u == u'&')
            escaped += QStringLiteral("&amp;");
        else if (u == u'<')
            escaped += QStringLiteral("&lt;");
        else if (u == u'>')
            escaped += QStringLiteral("&gt;");
        else
            escaped += c;
    }
    return escaped;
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

const QStringList& EnterpriseDeploymentExport::plistKeyOrder()
{
    static const QStringList order{QStringLiteral("ConfigurationURL"), QStringLiteral("EnrollmentToken"),
                                   QStringLiteral("Room"),             QStringLiteral("SerialNumber"),
                                   QStringLiteral("DeviceName"),       QStringLiteral("Role")};
    return order;
}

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

std::optional<QByteArray> EnterpriseDeploymentExport::plistBytes(const QString& token, const QString& configurationURL)
{
    const QString values[] = {configurationURL, token, QStringLiteral("$ROOM"), QStringLiteral("$SERIALNUMBER"),
                              QStringLiteral("$ROOM"), QStringLiteral("viewer")};
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                  "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                  "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                                  "<plist version=\"1.0\">\n<dict>\n");
    QStringList entries;
    for (qsizetype i = 0; i < plistKeyOrder().size(); ++i) {
        const auto value = xmlText(values[i]);
        if (!value)
            return std::nullopt;
        entries.append(QStringLiteral("\t<key>%1</key>\n\t<string>%2</string>").arg(plistKeyOrder().at(i), *value));
    }
    text += entries.join(QLatin1Char('\n'));
    text += QStringLiteral("\n</dict>\n</plist>\n");
    return text.toUtf8();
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
    const auto plist = plistBytes(token, *url);
    if (json.isEmpty() || !plist)
        return std::unexpected<Failure>(EnterpriseExportError::writeFailed);

    const QString jsonTarget = QDir(folder).filePath(configurationFileName);
    const QString plistTarget = QDir(folder).filePath(plistFileName);
    const QString jsonTemporary = temporaryPath(folder);
    const QString plistTemporary = temporaryPath(folder);
    // The previous JSON file stays reachable under a second name until the plist is in place, so
    // a failure restores it instead of leaving the folder without one.
    const QString previousJSON = temporaryPath(folder);
    const auto fail = [&](bool restore) -> std::unexpected<Failure> {
        removePath(jsonTemporary);
        removePath(plistTemporary);
        if (restore) {
            if (QFileInfo::exists(previousJSON))
                renamePath(previousJSON, jsonTarget);
            else
                removePath(jsonTarget);
        }
        removePath(previousJSON);
        return std::unexpected<Failure>(EnterpriseExportError::writeFailed);
    };
    if (!writeNewFile(jsonTemporary, json) || !writeNewFile(plistTemporary, *plist))
        return fail(false);
    if (QFileInfo::exists(jsonTarget)
        && ::link(QFile::encodeName(jsonTarget).constData(), QFile::encodeName(previousJSON).constData()) != 0)
        return fail(false);
    if (!renamePath(jsonTemporary, jsonTarget))
        return fail(false);
    if (!renamePath(plistTemporary, plistTarget))
        return fail(true);
    removePath(previousJSON);
    return EnterpriseExportOutcome{configurationURL, plistUnchanged, message(plistUnchanged)};
}

std::expected<void, EnterpriseDeploymentExport::Failure> EnterpriseDeploymentExport::writePlist(
    const QString& token, const QString& configurationURL, const QString& folder)
{
    const auto url = acceptedConfigurationURL(configurationURL);
    if (!url)
        return std::unexpected<Failure>(EnterpriseExportError::invalidConfigurationURL);
    const auto plist = plistBytes(token, *url);
    if (!plist)
        return std::unexpected<Failure>(EnterpriseExportError::writeFailed);
    const QString temporary = temporaryPath(folder);
    if (!writeNewFile(temporary, *plist) || !renamePath(temporary, QDir(folder).filePath(plistFileName))) {
        removePath(temporary);
        return std::unexpected<Failure>(EnterpriseExportError::writeFailed);
    }
    return {};
}

} // namespace orlentis
