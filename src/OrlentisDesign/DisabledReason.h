#pragma once

#include <QString>

#include <optional>

class QWidget;

namespace orlentis {

// A control that is off says why: the sentence goes on its tooltip and its accessible description,
// so the pointer and a screen reader both find it; both are cleared once it is on again. A control
// off for a moment (while saving) passes no reason and says nothing.
void setEnabledSayingWhy(QWidget& control, bool enabled, const std::optional<QString>& reason);

} // namespace orlentis
