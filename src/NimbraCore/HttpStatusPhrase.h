#pragma once

#include <QString>

#include <cstdint>

namespace nimbra {

// The standard phrase for an HTTP status ("not found"), or its class ("client error") when the
// status has no phrase of its own. Messages show this, never the server's own reason phrase.
QString httpStatusPhrase(std::int64_t status);

} // namespace nimbra
