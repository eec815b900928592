#pragma once

#include <QObject>
#include <QUuid>

#include <optional>

namespace orlentis {

// The one-slot mailbox that asks the main window for Settings, optionally at a section; a newer
// request replaces an older one and the main window serves each at most once.
class SettingsRequests : public QObject {
    Q_OBJECT

public:
    struct Request {
        QUuid id = QUuid::createUuid();
        std::optional<QString> section; // a settings section's name; absent keeps the current one
        bool operator==(const Request&) const = default;
    };

    using QObject::QObject;

    const std::optional<Request>& pending() const { return m_pending; }
    void setPending(const std::optional<Request>& request)
    {
        if (request == m_pending)
            return;
        m_pending = request;
        Q_EMIT pendingChanged();
    }
    // The consumer's side: the request, and the slot empty.
    std::optional<Request> take()
    {
        auto taken = m_pending;
        setPending(std::nullopt);
        return taken;
    }

Q_SIGNALS:
    void pendingChanged();

private:
    std::optional<Request> m_pending;
};

} // namespace orlentis
