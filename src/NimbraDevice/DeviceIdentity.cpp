#include "NimbraDevice/DeviceIdentity.h"

#include "NimbraCore/NimbraLogger.h"
#include "OrlentisAccounts/DeviceIdentity.h"

#include <QStringDecoder>
#include <QUuid>

namespace nimbra {

namespace {

const NimbraLogger& deviceLogger()
{
    static const NimbraLogger logger(QStringLiteral("device"));
    return logger;
}

constexpr qsizetype kIdentifierLength = 43;
constexpr qsizetype kLocaleLength = 40;

std::optional<QString> utf8Text(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString environmentLocaleName()
{
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(variable);
        if (!value.isEmpty())
            return value;
    }
    return {};
}

} // namespace

QString DeviceIdentity::identifier(const QString& hardwareUUID, const QString& bundleID)
{
    return orlentis::DeviceIdentity::identifier(bundleID, hardwareUUID.toUpper());
}

QString DeviceIdentity::hardwareModel(const QString& root)
{
    return orlentis::DeviceIdentity::hardwareModel(root);
}

QString DeviceIdentity::osVersion(const QString& root)
{
    return platformName() + u' ' + orlentis::DeviceIdentity::osVersion(root);
}

KeychainItem DeviceIdentity::identifierItem(const QString& bundleID, KeychainCalls calls)
{
    return KeychainItem(bundleID + QStringLiteral(".device"), QStringLiteral("identifier"),
                        QStringLiteral("Device identifier"), std::move(calls));
}

QString DeviceIdentity::storedIdentifier(const KeychainItem& item, const QString& bundleID)
{
    const QString candidate =
        identifier(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), bundleID);
    const auto stored = item.read();
    if (!stored) {
        deviceLogger().error(QStringLiteral("Could not read the device identifier; this launch uses one it will not keep"),
                             stored.error().errorInfo());
        return candidate;
    }
    if (*stored && (*stored)->size() == kIdentifierLength) {
        if (const auto text = utf8Text(**stored))
            return *text;
    }
    if (const auto saved = item.save(candidate.toUtf8()); !saved)
        deviceLogger().error(
            QStringLiteral("Could not store the device identifier; this launch's identifier will not be reused"),
            saved.error().errorInfo());
    return candidate;
}

DeviceDescription DeviceIdentity::current(const QString& bundleID)
{
    return current(bundleID, Sources{});
}

DeviceDescription DeviceIdentity::current(const QString& bundleID, const Sources& sources)
{
    DeviceDescription description;
    if (const auto uuid = orlentis::DeviceIdentity::machineUUID(sources.root)) {
        description.id = identifier(*uuid, bundleID);
    } else {
        deviceLogger().warning(
            QStringLiteral("No machine identifier in /etc/machine-id; using a stored random device identifier"));
        description.id = storedIdentifier(
            identifierItem(bundleID, sources.keychain.value_or(KeychainCalls::system())), bundleID);
    }
    description.osVersion = osVersion(sources.root);
    description.model = hardwareModel(sources.root);
    description.locale =
        orlentis::DeviceIdentity::localeIdentifier(sources.localeName.value_or(environmentLocaleName())).left(kLocaleLength);
    return description;
}

} // namespace nimbra
