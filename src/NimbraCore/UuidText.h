#pragma once

#include <QString>
#include <QUuid>

#include <optional>

namespace nimbra {

// Identifiers are shown and stored as 32 upper-case hexadecimal digits in groups of 8-4-4-4-12.
QString uuidText(const QUuid& uuid);

// Reads exactly the 36-character grouped form, in either letter case. Braces, URNs and
// other forms that QUuid would accept are refused.
std::optional<QUuid> parseUuid(QStringView text);

QUuid makeUuid();

} // namespace nimbra
