#pragma once

#include "OrlentisAutomation/ActionHeaderEntry.h"

#include "Models/CameraActionDefinition.h"
#include "Models/EventValue.h"

#include <QList>
#include <QString>

#include <optional>

namespace orlentis {

// Whether a header name as typed holds a byte outside visible ASCII, or a colon.
bool hasInvalidHeaderNameBytes(const QString& name);
// Whether a header value holds a control character other than tab (CR, LF, NUL, DEL and the
// rest): a value goes onto the wire as typed.
bool hasInvalidHeaderValue(const QString& value);

// What is wrong with an action name as typed (control characters, length), shown under the name
// field; none for a valid or blank one (a blank name has the executor's sentence).
std::optional<QString> actionNameProblem(const QString& name);

// Why the action editor may not save `action` with `headers`, in the words the user sees; none
// when it may. The name's problem comes first, then the executor's own check, then the
// request's address, headers and body.
std::optional<QString> actionValidationMessage(const CameraActionDefinition& action,
                                               const QList<ActionHeaderEntry>& headers);

// The message under the address field when the address does not render against `context` (a
// broken reference saves, but every run would fail); none when it renders or is empty.
std::optional<QString> actionURLWarning(const QString& url, const EventValue& context);

} // namespace orlentis
