#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace orlentis {

// Device and console identifiers are compared trimmed, in full lower case and canonically
// composed, so texts that are canonically equivalent compare equal with ==.
QString identifierKey(QStringView text);

// The key of an identifier that devices really use: present, not blank and none of the
// placeholders (compared as keys) that devices report instead of a real value.
std::optional<QString> usableIdentifierKey(const std::optional<QString>& text, const QStringList& placeholders);

} // namespace orlentis
