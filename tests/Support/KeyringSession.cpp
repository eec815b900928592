#include "Support/KeyringSession.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>

namespace orlentis::test {
namespace {

const QString kDestination = QStringLiteral("org.freedesktop.secrets");
const QString kServicePath = QStringLiteral("/org/freedesktop/secrets");
const QString kLoginPath = QStringLiteral("/org/freedesktop/secrets/collection/login");

QDBusMessage invoke(QDBusConnection& bus, const QString& path, const QString& interface, const QString& method,
                  const QVariantList& arguments = {})
{
    auto message = QDBusMessage::createMethodCall(kDestination, path, interface, method);
    message.setArguments(arguments);
    return bus.call(message, QDBus::Block, 10000);
}

// A property of an object of the keyring daemon, or an invalid variant.
QVariant property(QDBusConnection& bus, const QString& path, const QString& interface, const QString& name)
{
    const auto reply = invoke(bus, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                            {interface, name});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

QList<QDBusObjectPath> paths(const QVariant& value)
{
    if (!value.canConvert<QDBusArgument>())
        return value.value<QList<QDBusObjectPath>>();
    return qdbus_cast<QList<QDBusObjectPath>>(value.value<QDBusArgument>());
}

} // namespace

bool KeyringSession::restoreFirstState()
{
    // A connection of its own: the Secret Service session opened on it serves only its calls.
    const QString name = QStringLiteral("orlentis-test-keyring");
    bool restored = false;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(m_address, name);
        restored = bus.isConnected();
        if (restored && property(bus, kLoginPath, QStringLiteral("org.freedesktop.Secret.Collection"),
                                 QStringLiteral("Locked"))
                            .toBool()) {
            // The daemon's own unlock with the password, as it did at its start; the standard
            // Unlock would ask a prompter, which this bus has not.
            const auto opened = invoke(bus, kServicePath, QStringLiteral("org.freedesktop.Secret.Service"),
                                     QStringLiteral("OpenSession"),
                                     {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
            restored = opened.type() == QDBusMessage::ReplyMessage && opened.arguments().size() == 2;
            if (restored) {
                const auto session = qvariant_cast<QDBusObjectPath>(opened.arguments().at(1));
                QDBusArgument secret;
                secret.beginStructure();
                secret << session << QByteArray() << QByteArray(kPassword) << QStringLiteral("text/plain");
                secret.endStructure();
                const auto unlocked = invoke(bus, kServicePath,
                                           QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"),
                                           QStringLiteral("UnlockWithMasterPassword"),
                                           {QVariant::fromValue(QDBusObjectPath(kLoginPath)), QVariant::fromValue(secret)});
                restored = unlocked.type() == QDBusMessage::ReplyMessage;
                invoke(bus, session.path(), QStringLiteral("org.freedesktop.Secret.Session"), QStringLiteral("Close"));
            }
        }
        if (restored) {
            const auto collections = paths(property(bus, kServicePath, QStringLiteral("org.freedesktop.Secret.Service"),
                                                    QStringLiteral("Collections")));
            for (const auto& collection : collections) {
                const auto items = paths(property(bus, collection.path(), QStringLiteral("org.freedesktop.Secret.Collection"),
                                                  QStringLiteral("Items")));
                for (const auto& item : items) {
                    const auto deleted = invoke(bus, item.path(), QStringLiteral("org.freedesktop.Secret.Item"),
                                              QStringLiteral("Delete"));
                    restored = restored && deleted.type() == QDBusMessage::ReplyMessage;
                }
            }
        }
    }
    QDBusConnection::disconnectFromBus(name);
    busLog();
    m_log.clear();
    return restored;
}

} // namespace orlentis::test
