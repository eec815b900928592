#include "OrlentisAccounts/DeviceIdentity.h"

#include "NimbraCore/Base64URL.h"
#include "NimbraCore/NimbraLogger.h"
#include "OrlentisAccounts/DeviceName.h"
#include "Platform/DefaultsDatabase.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSysInfo>
#include <QUuid>

namespace orlentis {
namespace {

const nimbra::NimbraLogger& identityLogger()
{
    static const nimbra::NimbraLogger kLogger(QStringLiteral("backend"));
    return kLogger;
}

QString underRoot(const QString& root, const QString& path)
{
    return QDir::cleanPath(root + u'/' + path);
}

// A small text file of the system (at most 64 KiB), or nothing.
std::optional<QByteArray> readSmallFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.read(64 * 1024);
}

// KEY=value lines as os-release and machine-info write them, quotes removed.
std::optional<QString> shellStyleValue(const QString& path, QStringView key)
{
    const auto contents = readSmallFile(path);
    if (!contents)
        return std::nullopt;
    for (const QString& line : QString::fromUtf8(*contents).split(u'\n')) {
        const QString trimmedLine = line.trimmed();
        if (!trimmedLine.startsWith(key) || trimmedLine.mid(key.size(), 1) != u"=")
            continue;
        QString value = trimmedLine.mid(key.size() + 1);
        if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return std::nullopt;
}

QString digestIdentifier(const QString& bundleID, const QString& uuidText)
{
    const QByteArray input = (bundleID + u':' + uuidText.toUpper()).toUtf8();
    return nimbra::base64URLEncoded(QCryptographicHash::hash(input, QCryptographicHash::Sha256));
}

} // namespace

QString DeviceIdentity::identifier(const QString& bundleID, const QString& machineUUID)
{
    return digestIdentifier(bundleID, machineUUID);
}

std::optional<QString> DeviceIdentity::machineUUID(const QString& root)
{
    static const QRegularExpression kHex32(QStringLiteral("^[0-9a-fA-F]{32}$"));
    for (const QString& path : {QStringLiteral("etc/machine-id"), QStringLiteral("var/lib/dbus/machine-id")}) {
        const auto contents = readSmallFile(underRoot(root, path));
        if (!contents)
            continue;
        const QString text = QString::fromLatin1(contents->trimmed());
        if (!kHex32.match(text).hasMatch() || text.count(u'0') == 32)
            continue;
        // The frozen text form: 8-4-4-4-12 in upper case. Changing it would re-key every device.
        const QString upper = text.toUpper();
        return QStringLiteral("%1-%2-%3-%4-%5")
            .arg(upper.mid(0, 8), upper.mid(8, 4), upper.mid(12, 4), upper.mid(16, 4), upper.mid(20, 12));
    }
    return std::nullopt;
}

KeychainBlob DeviceIdentity::storedIdentifierItem(const QString& bundleID)
{
    return KeychainBlob{bundleID + QStringLiteral(".device"), QStringLiteral("identifier"),
                        QStringLiteral("Orlentis device identifier")};
}

std::expected<QString, KeychainFailure> DeviceIdentity::storedIdentifier(const QString& bundleID,
                                                                         const ReadStored& read,
                                                                         const WriteStored& write)
{
    const auto stored = read();
    if (!stored)
        return std::unexpected(stored.error());
    if (*stored) {
        const QByteArray& bytes = **stored;
        const QString text = QString::fromUtf8(bytes);
        if (bytes.size() == 43 && text.toUtf8() == bytes)
            return text;
        identityLogger().warning(QStringLiteral("The stored device identifier is malformed; replacing it"));
    }
    const QString made = digestIdentifier(bundleID, QUuid::createUuid().toString(QUuid::WithoutBraces));
    const auto written = write(made.toUtf8());
    if (!written)
        return std::unexpected(written.error());
    identityLogger().notice(QStringLiteral("Made and stored a new device identifier"));
    return made;
}

QString DeviceIdentity::hardwareModel(const QString& root)
{
    const auto product = readSmallFile(underRoot(root, QStringLiteral("sys/class/dmi/id/product_name")));
    const QString name = product ? QString::fromUtf8(*product).trimmed() : QString();
    return name.isEmpty() ? QStringLiteral("Linux") : name;
}

QString DeviceIdentity::osVersion(const QString& root)
{
    auto version = shellStyleValue(underRoot(root, QStringLiteral("etc/os-release")), u"VERSION_ID");
    if (!version)
        version = shellStyleValue(underRoot(root, QStringLiteral("usr/lib/os-release")), u"VERSION_ID");
    int numbers[3] = {0, 0, 0};
    if (version) {
        const QStringList parts = version->split(u'.');
        for (int index = 0; index < 3 && index < parts.size(); ++index)
            numbers[index] = parts[index].toInt();
    }
    QString text = QStringLiteral("%1.%2").arg(numbers[0]).arg(numbers[1]);
    if (numbers[2] != 0)
        text += QStringLiteral(".%1").arg(numbers[2]);
    return text;
}

QString DeviceIdentity::localeIdentifier(const QString& posixName)
{
    // language[_territory][.codeset][@modifier]
    const QString name = posixName.section(u'.', 0, 0).section(u'@', 0, 0);
    if (name.isEmpty() || name == u"C" || name == u"POSIX")
        return {};
    const QLocale locale(name);
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
        return {};
    QStringList parts{QLocale::languageToCode(locale.language())};
    // The script only where it is not the language's own (zh_TW is written in Hant, zh in Hans).
    if (locale.script() != QLocale::AnyScript && locale.script() != QLocale(locale.language()).script())
        parts.append(QLocale::scriptToCode(locale.script()));
    // The region only when the name gives one; Qt would fill in a likely one.
    if (name.contains(u'_') && locale.territory() != QLocale::AnyTerritory)
        parts.append(QLocale::territoryToCode(locale.territory()));
    return parts.join(u'_');
}

QString DeviceIdentity::systemName(const QString& root)
{
    if (auto pretty = shellStyleValue(underRoot(root, QStringLiteral("etc/machine-info")), u"PRETTY_HOSTNAME")) {
        const QString cleaned = DeviceName::truncate(*pretty);
        if (!cleaned.isEmpty())
            return cleaned;
    }
    QString host;
    if (const auto file = readSmallFile(underRoot(root, QStringLiteral("etc/hostname"))))
        host = QString::fromUtf8(*file).trimmed();
    if (host.isEmpty() && QDir(root).canonicalPath() == QStringLiteral("/"))
        host = QSysInfo::machineHostName();
    return DeviceName::truncate(host);
}

QString DeviceIdentity::customName(const DefaultsDatabase& defaults)
{
    const auto stored = defaults.stringValue(QString::fromUtf16(customNameKey));
    return stored ? DeviceName::truncate(*stored) : QString();
}

std::expected<void, QString> DeviceIdentity::setCustomName(const QString& name, DefaultsDatabase& defaults)
{
    const QString trimmed = DeviceName::trimmed(name);
    const QString key = QString::fromUtf16(customNameKey);
    const auto result = trimmed.isEmpty() ? defaults.remove(key)
                                          : defaults.setValue(key, DefaultsDatabase::Value::fromString(trimmed));
    if (!result) {
        identityLogger().error(QStringLiteral("Could not save the device name: ") + result.error());
        return std::unexpected(result.error());
    }
    return {};
}

std::expected<DeviceDescription, KeychainFailure> DeviceIdentity::current(const QString& bundleID)
{
    return current(bundleID, Sources{});
}

std::expected<DeviceDescription, KeychainFailure> DeviceIdentity::current(const QString& bundleID,
                                                                          const Sources& sources)
{
    DeviceDescription description;
    if (const auto uuid = machineUUID(sources.root)) {
        description.id = identifier(bundleID, *uuid);
    } else {
        identityLogger().warning(QStringLiteral("No machine identifier in /etc/machine-id; using a stored random device identifier"));
        const KeychainBlob item = storedIdentifierItem(bundleID);
        const ReadStored read = sources.read ? sources.read : ReadStored([item] { return item.read(); });
        const WriteStored write = sources.write ? sources.write
                                                : WriteStored([item](const QByteArray& data) { return item.write(data); });
        auto stored = storedIdentifier(bundleID, read, write);
        if (!stored)
            return std::unexpected(stored.error());
        description.id = *stored;
    }
    description.osVersion = osVersion(sources.root);
    description.model = hardwareModel(sources.root);
    QString localeName = sources.localeName.value_or(QString());
    if (!sources.localeName) {
        for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            localeName = qEnvironmentVariable(variable);
            if (!localeName.isEmpty())
                break;
        }
    }
    description.locale = localeIdentifier(localeName);
    const auto defaults = sources.defaults ? sources.defaults : DefaultsDatabase::standard();
    description.name = defaults ? customName(*defaults) : QString();
    if (description.name.isEmpty())
        description.name = systemName(sources.root);
    return description;
}

} // namespace orlentis
