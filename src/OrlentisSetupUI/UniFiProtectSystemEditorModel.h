#pragma once

#include "CameraProtect/DiscoveredUniFiProtectSystem.h"
#include "Models/UniFiProtectSystemRecord.h"
#include "NimbraCore/Clock.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace orlentis {

class UniFiProtectSystemCatalog;

// The rules of the UniFi Protect system editor without widgets: the fields as typed, a pasted
// console address reduced to host and port, when Save is possible, and the write into the
// system catalog. The key and the password live only in this model and the record it writes;
// nothing here logs them. Main thread only; every change emits `changed()`.
class UniFiProtectSystemEditorModel : public QObject {
    Q_OBJECT

public:
    static inline const QString kDefaultName = QStringLiteral("UniFi Protect");

    struct Endpoint {
        QString host;
        std::int64_t port = 0;
        bool operator==(const Endpoint&) const = default;
    };

    // Adds a system by hand (neither given), edits `system`, or adds the console `discovered`
    // (standing for `system` when that is the same console already stored).
    UniFiProtectSystemEditorModel(UniFiProtectSystemCatalog* catalog, std::optional<DiscoveredUniFiProtectSystem> discovered,
                                  std::optional<UniFiProtectSystemRecord> system,
                                  std::function<void(const UniFiProtectSystemRecord&)> onSave,
                                  std::shared_ptr<nimbra::WallClock> clock = nimbra::WallClock::system(),
                                  QObject* parent = nullptr);
    ~UniFiProtectSystemEditorModel() override;

    bool isEditing() const { return m_system.has_value(); }
    QString navigationTitle() const;

    const QString& name() const { return m_name; }
    const QString& host() const { return m_host; }
    const QString& port() const { return m_port; }
    const QString& username() const { return m_username; }
    const QString& password() const { return m_password; }
    const QString& apiKey() const { return m_apiKey; }
    bool useAPIKey() const { return m_useAPIKey; }
    const std::optional<QString>& saveError() const { return m_saveError; }
    QString authenticationFooter() const;

    void setName(const QString& name);
    // A pasted "https://host:port/" is reduced to the host, its port moved into Port.
    void setHost(const QString& host);
    void setPort(const QString& port);
    void setUsername(const QString& username);
    void setPassword(const QString& password);
    void setAPIKey(const QString& apiKey);
    void setUseAPIKey(bool useAPIKey);

    // What is wrong with the name as typed (the rule of every typed name), or nothing.
    std::optional<QString> nameProblem() const;
    // The host and port to store, or none while they are not valid.
    std::optional<Endpoint> validatedEndpoint() const;
    bool canSave() const;
    // Why Save is off (the first thing to change), or nothing when it is on.
    std::optional<QString> saveBlocker() const;
    // Writes the record; on success `onSave` and `dismissRequested`, else `saveError`. A record
    // for a console another stored system already connects to is not written: `saveError` names
    // that system and points to editing it.
    void save();
    // The stored system other than the one being edited that the record would overwrite, if any.
    std::optional<UniFiProtectSystemRecord> otherSystemForConsole(const UniFiProtectSystemRecord& record) const;

    // The port as typed: an optional sign and decimal digits in 1...65535, blanks around allowed.
    static std::optional<std::int64_t> parsePort(const QString& text);

Q_SIGNALS:
    void changed();
    void dismissRequested();

private:
    void applyPastedURL(const QString& text);
    void runSave(const UniFiProtectSystemRecord& record);

    QPointer<UniFiProtectSystemCatalog> m_catalog;
    std::optional<DiscoveredUniFiProtectSystem> m_discovered;
    std::optional<UniFiProtectSystemRecord> m_system;
    std::function<void(const UniFiProtectSystemRecord&)> m_onSave;
    std::shared_ptr<nimbra::WallClock> m_clock;

    QString m_name;
    QString m_host;
    QString m_port;
    QString m_username;
    QString m_password;
    QString m_apiKey;
    bool m_useAPIKey = true;
    std::optional<QString> m_saveError;
};

} // namespace orlentis
