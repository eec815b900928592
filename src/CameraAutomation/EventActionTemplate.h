#pragma once

#include "CameraAutomation/CameraAutomationError.h"
#include "Models/EventValue.h"
#include "NimbraCore/UrlComponents.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <expected>
#include <optional>

namespace orlentis {

// The template language of action texts: "{{ event.payload.plate ?? \"unknown\" }}" references a
// field of the event's context document, with an optional JSON string fallback. Inserted values
// are never rendered again. Pure; callable from any thread.
namespace EventActionTemplate {

inline constexpr qsizetype kTextTemplateByteLimit = 8192;
inline constexpr qsizetype kRenderedTextByteLimit = 32768;
inline constexpr qsizetype kJsonTemplateByteLimit = 32768;

// Spoken texts and header values: every reference becomes the text of a scalar.
std::expected<QString, CameraAutomationError> render(const QString& text, const EventValue& context);

// A request address as typed, split after percent-encoding what a template may hold (braces,
// blanks, quotes, a stray "%"); the components then hold the encoded text. Nothing when it still
// is no URI reference. The editor's checks and renderURL read addresses alike through it.
std::optional<nimbra::UrlComponents> parseURL(const QString& text);

// A request address: a fixed http or https URL whose query values may hold references.
std::expected<QUrl, CameraAutomationError> renderURL(const QString& text, const EventValue& context);

// A request body: a string that is exactly one reference takes the value with its JSON kind;
// other strings are rendered as text. An empty template is the whole context.
std::expected<QByteArray, CameraAutomationError> renderJSON(const QString& text, const EventValue& context);

} // namespace EventActionTemplate

} // namespace orlentis
