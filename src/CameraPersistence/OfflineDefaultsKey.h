#pragma once

#include <QString>

namespace orlentis {

// A typed key of the settings store: the full stored name and the value read when nothing, or
// nothing readable, is stored there.
template <typename Value>
struct OfflineDefaultsKey {
    static inline const QString namespacePrefix = QStringLiteral("Orlentis.");

    QString name;
    Value defaultValue{};

    OfflineDefaultsKey(const QString& plainName, Value defaultValue = Value{})
        : name(namespacePrefix + plainName)
        , defaultValue(std::move(defaultValue))
    {
    }

    // The name without the namespace; the first characters are dropped unchecked.
    QString baseName() const { return name.mid(namespacePrefix.size()); }

    // "Orlentis." + scope + "." + baseName, with the same default value.
    OfflineDefaultsKey namespaced(const QString& scope) const
    {
        return OfflineDefaultsKey(scope + QLatin1Char('.') + baseName(), defaultValue);
    }

    bool operator==(const OfflineDefaultsKey&) const = default;
};

} // namespace orlentis
