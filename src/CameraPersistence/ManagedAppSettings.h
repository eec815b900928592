#pragma once

#include "Models/ManagedDevicePolicy.h"

#include <QJsonObject>
#include <QSet>
#include <QString>

#include <optional>

namespace orlentis {

enum class ManagedDeviceRole { viewer, admin };

QString rawValue(ManagedDeviceRole role);
std::optional<ManagedDeviceRole> managedDeviceRoleFromRawValue(QStringView text);

// The validated managed app configuration. The enrollment token is a bearer secret: it is never
// logged or reported back.
struct ManagedAppSettings {
    std::optional<QString> enrollmentToken;
    std::optional<QString> configurationURL; // the https address, as written
    QString room;
    QString autoStartGroup;
    std::optional<QString> serialNumber;
    std::optional<QString> deviceName;
    ManagedDeviceRole role = ManagedDeviceRole::viewer;
    ManagedDevicePolicy policy = ManagedDevicePolicy::managedDefault();

    // The group to open: the auto-start group when given, else the room.
    QString openingName() const;

    bool operator==(const ManagedAppSettings&) const = default;
};

struct ManagedSettingsRead {
    enum class Kind { accepted, absent, invalid };
    Kind kind = Kind::absent;
    ManagedAppSettings settings; // meaningful when accepted

    static ManagedSettingsRead accepted(ManagedAppSettings settings) { return {Kind::accepted, std::move(settings)}; }
    static ManagedSettingsRead absent() { return {Kind::absent, {}}; }
    static ManagedSettingsRead invalid() { return {Kind::invalid, {}}; }
    bool operator==(const ManagedSettingsRead&) const = default;
};

// Turns the managed dictionary into settings as a whole: one unusable value makes the whole
// reading invalid, and no reason is given. Keys outside the twelve are ignored. On Linux the
// dictionary is a JSON object: a JSON Boolean is a Boolean, a string a text, anything else
// (null included) a value of another kind.
struct ManagedSettingsInterpreter {
    static const QSet<QString>& acceptedKeys();
    static ManagedSettingsRead read(const std::optional<QJsonObject>& dictionary);
    // The change-detection text compared between refreshes; it holds the enrollment token, so
    // keep only its digest and never log it.
    static QString normalized(const std::optional<QJsonObject>& dictionary);
    // SHA-256 of the change-detection text: what a caller keeps between refreshes, so the token
    // is never held in memory longer than one reading.
    static QString normalizedDigest(const std::optional<QJsonObject>& dictionary);
    static std::optional<QString> acceptedConfigurationURL(QStringView text);
    static bool containsVariable(QStringView text);
};

} // namespace orlentis
