#pragma once

#include "Models/ManagedDevicePolicy.h"

#include <QJsonObject>
#include <QList>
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

// Why a managed file was refused: the key (empty for the file as a whole) and the rule it broke,
// said so that an administrator knows what to write instead. Never holds a value from the file:
// the enrollment token is a secret.
struct ManagedSettingsRefusal {
    QString key;
    QString rule;

    // One sentence naming the file, the key and the rule.
    QString sentence(const QString& path) const;
    bool operator==(const ManagedSettingsRefusal&) const = default;
};

struct ManagedSettingsRead {
    enum class Kind { accepted, absent, invalid };
    Kind kind = Kind::absent;
    ManagedAppSettings settings; // meaningful when accepted
    std::optional<ManagedSettingsRefusal> refusal; // why, when invalid

    static ManagedSettingsRead accepted(ManagedAppSettings settings) { return {Kind::accepted, std::move(settings), {}}; }
    static ManagedSettingsRead absent() { return {Kind::absent, {}, {}}; }
    static ManagedSettingsRead invalid(std::optional<ManagedSettingsRefusal> refusal = std::nullopt)
    {
        return {Kind::invalid, {}, std::move(refusal)};
    }
    bool operator==(const ManagedSettingsRead&) const = default;
};

// What one key of the managed file must hold on a Linux computer, where nothing replaces a
// device-management variable such as $ROOM: the text of `orlentis-managed --help`, the export and
// the managed display's page.
struct ManagedSettingsKeyRule {
    QString key;
    QString holds;
};

// Turns the managed dictionary into settings as a whole: one unusable value makes the whole
// reading invalid, and the refusal names the first key that broke its rule. Keys outside the twelve are ignored. On Linux the
// dictionary is a JSON object: a JSON Boolean is a Boolean, a string a text, anything else
// (null included) a value of another kind.
struct ManagedSettingsInterpreter {
    static const QSet<QString>& acceptedKeys();
    // Every accepted key with what it must hold, in the order an administrator writes them.
    static const QList<ManagedSettingsKeyRule>& keyRules();
    // The rule of one key; empty for a key outside the twelve.
    static QString keyRule(const QString& key);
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
