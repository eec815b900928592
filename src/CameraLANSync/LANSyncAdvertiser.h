#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <memory>
#include <optional>

namespace orlentis {

// Publishes one DNS-SD service through the Avahi daemon and keeps it published: a new service
// replaces the old one, a name another host already uses gets " #2", " #3"… (still within the
// 63 bytes of an instance name), and a daemon that restarts gets the service again. Main thread.
class LANSyncAdvertiser final : public QObject {
    Q_OBJECT
public:
    struct Service {
        QString instanceName;
        QString type;
        quint16 port = 0;
        QList<QPair<QByteArray, QByteArray>> txt;
        bool operator==(const Service&) const = default;
    };

    explicit LANSyncAdvertiser(QObject* parent = nullptr);
    ~LANSyncAdvertiser() override;

    void publish(const Service& service);
    void withdraw();

    // The name the service is published under right now, once the daemon took it.
    const std::optional<QString>& publishedName() const { return m_publishedName; }
    const std::optional<QString>& lastError() const { return m_lastError; }

    // The longest start of `text` whose UTF-8 is shorter than `limitBytes`, cut between whole
    // user-perceived characters.
    static QString cutBelow(const QString& text, qsizetype limitBytes);
    // `name` with " #<number>" appended, cut by whole characters so it stays within 63 bytes.
    static QString alternativeName(const QString& name, int number);

Q_SIGNALS:
    void publishedNameChanged();
    void lastErrorChanged();

private:
    struct Backend;
    void setLastError(std::optional<QString> error);
    void setPublishedName(std::optional<QString> name);

    std::optional<Service> m_service;
    std::optional<QString> m_publishedName;
    std::optional<QString> m_lastError;
    std::unique_ptr<Backend> m_backend;
};

} // namespace orlentis
