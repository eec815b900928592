#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace orlentis {

struct SpaceConfigurationSnapshot;

// A 64-bit digest of what a Space's shared configuration means: entries are normalized (member
// order, meaning-free list order, update times and learned identities left out) before hashing.
// Machines exchange its token ("1." + 16 hex digits); people compare its three words.
struct SpaceConfigurationFingerprint {
    static constexpr int version = 1;
    static constexpr int wordCount = 3;

    std::uint64_t value = 0;

    SpaceConfigurationFingerprint() = default;
    explicit SpaceConfigurationFingerprint(std::uint64_t value) : value(value) {}
    explicit SpaceConfigurationFingerprint(const SpaceConfigurationSnapshot& snapshot);
    static std::optional<SpaceConfigurationFingerprint> fromToken(QStringView token);

    QString token() const;
    QStringList words() const;
    QString description() const { return words().join(QLatin1Char(' ')); }

    // The entry's canonical bytes ("j" + canonical JSON, or "b" + the bytes when they are not
    // JSON), or nothing when a known list or state is empty and so counts as absent.
    static std::optional<QByteArray> canonicalData(const QString& key, const QByteArray& data);

    bool operator==(const SpaceConfigurationFingerprint&) const = default;
};

} // namespace orlentis
