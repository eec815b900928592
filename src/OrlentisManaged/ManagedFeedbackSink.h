#pragma once

#include <QMap>
#include <QString>

#include <optional>

namespace orlentis {

// Where the device's managed feedback goes for the management system to collect: one compact JSON
// object of texts in the user's state folder, written 0600 (folder 0700) and atomically.
class ManagedFeedbackSink {
public:
    // "$XDG_STATE_HOME/Orlentis/managed-feedback.json" ($HOME/.local/state when unset).
    static QString defaultPath();

    explicit ManagedFeedbackSink(QString path = defaultPath()) : m_path(std::move(path)) {}

    const QString& path() const { return m_path; }
    // The stored object when it is one whose every value is a text; nothing otherwise.
    std::optional<QMap<QString, QString>> read() const;
    // Writes unless an equal dictionary is stored; false when writing failed.
    bool write(const QMap<QString, QString>& feedback) const;

private:
    QString m_path;
};

} // namespace orlentis
