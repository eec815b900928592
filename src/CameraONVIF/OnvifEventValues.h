#pragma once

#include "Models/EventValue.h"

#include <QString>

#include <optional>

namespace orlentis {

// "{http://www.w3.org/2001/XMLSchema}", the form in which advertised field types name XML Schema types.
inline constexpr QStringView kXmlSchemaTypePrefix = u"{http://www.w3.org/2001/XMLSchema}";

// The text of a simple item typed by the XML Schema type the device advertised for it: a bool for
// xs:boolean ("true"/"1", "false"/"0"), a number for the integer and decimal types within their
// ranges; absent for any other type or a text that does not fit.
std::optional<EventValue> typedValue(const QString& text, const QString& xsdType);

} // namespace orlentis
