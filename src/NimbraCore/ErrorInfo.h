#pragma once

#include <QString>
#include <QUrl>

#include <cstdint>
#include <memory>
#include <optional>

namespace nimbra {

// An error that knows its own log-safe description.
class SafeLoggable {
public:
    virtual ~SafeLoggable() = default;
    virtual QString safeLogDescription() const = 0;
};

// The well-known error domains whose names may appear in logs.
inline constexpr const char16_t* kCocoaErrorDomain = u"NSCocoaErrorDomain";
inline constexpr const char16_t* kURLErrorDomain = u"NSURLErrorDomain";
inline constexpr const char16_t* kPOSIXErrorDomain = u"NSPOSIXErrorDomain";
inline constexpr const char16_t* kOSStatusErrorDomain = u"NSOSStatusErrorDomain";
inline constexpr const char16_t* kMachErrorDomain = u"NSMachErrorDomain";

// The one shape every error of the program converts to for logging and display: its type,
// domain and code, user-facing sentence, failing address and one underlying error. Each error
// type offers `nimbra::ErrorInfo errorInfo() const`.
struct ErrorInfo {
    QString typeName;                      // qualified "Module.Type", e.g. "Models.OrlentisError"
    std::optional<QString> domain;         // set for types that declare a domain and code
    std::int64_t code = 0;
    QString localizedDescription;          // the finished user-facing sentence
    std::optional<QString> safeLogText;    // set by types that describe themselves (SafeLoggable)
    std::optional<QUrl> failingURL;        // the failing URL as a URL value
    std::optional<QString> failingURLString; // the failing URL as text, possibly unparseable
    std::shared_ptr<const ErrorInfo> underlying;

    // The log-safe description: its own text, else the type with a well-known domain and code,
    // else the type with its code, never the message.
    QString safeLogDescription() const;
};

} // namespace nimbra
