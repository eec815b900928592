#pragma once

#include "NimbraCore/ErrorInfo.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <concepts>

namespace orlentis {

// Logging start-up and the log-safe texts of URLs, errors and payloads of the camera modules.
// Everything but configure() is stateless and may be called from any thread.
namespace AppLog {

// Sets logging up once at start-up: installs the file sink, points the file log writer at the
// log folder (which also removes old days' files) and logs where that folder is.
void configure();

// $XDG_CACHE_HOME/Orlentis/Logs (~/.cache when unset or relative; the temporary folder when
// there is no home either). QStandardPaths is not used: its cache path depends on the
// application name.
QString defaultLogDirectory();

// The URL with a present user shown as "redacted", no password and every query value
// "redacted"; the fragment stays. A text that does not split as a URL still never shows its
// user info or query values.
QString redactedURL(const QString& url);
QString redactedURL(const QUrl& url);
// As redactedURL, but the query stays: the address as shown to the user.
QString displayURL(const QString& url);
QString displayURL(const QUrl& url);
// The address as a list shows it beside a camera's name: no user and no password at all (not
// even the word "redacted"), the query kept.
QString addressWithoutUser(const QString& url);

// "<description> domain=<domain> code=<code>[ url=<redacted>][ underlying=<domain>#<code>: <description>]"
QString describe(const nimbra::ErrorInfo& error);
// "<TypeName> domain=<domain> code=<code>", never the message.
QString describeMinimal(const nimbra::ErrorInfo& error);

template <typename E>
    requires requires(const E& e) { { e.errorInfo() } -> std::convertible_to<nimbra::ErrorInfo>; }
QString describe(const E& error)
{
    return describe(nimbra::ErrorInfo(error.errorInfo()));
}

template <typename E>
    requires requires(const E& e) { { e.errorInfo() } -> std::convertible_to<nimbra::ErrorInfo>; }
QString describeMinimal(const E& error)
{
    return describeMinimal(nimbra::ErrorInfo(error.errorInfo()));
}

// Text of the first maxBytes bytes, or a multi-line hex preview for binary data. Previews go into
// log messages as they are: the logger alone escapes line breaks, control characters, backslashes
// and bidirectional controls, so each is escaped exactly once.
QString preview(QByteArrayView data, qsizetype maxBytes);
// As preview, for what an RTSP server sends: SDP key material is masked, and a reply followed
// by interleaved media frames shows the reply text and a summary of the frame bytes.
QString previewRTSP(QByteArrayView data, qsizetype maxBytes);
// The document with the content of the named elements (matched by local name)
// replaced by "[redacted]", cut to maxCharacters user-perceived characters.
QString previewXML(QByteArrayView data, const QStringList& redactingElements, qsizetype maxCharacters);

// At most 2 % control bytes (tab, line feed, carriage return and 0x20..0xFF but 0x7F are printable).
bool isMostlyPrintable(QByteArrayView data);
QString hexPreview(QByteArrayView data, qsizetype totalCount, bool truncated);
QString redactElement(const QString& elementName, const QString& text);
// Masks the key of every "a=crypto:" line after "inline:" and the data of every "a=key-mgmt:" line.
QString maskSDPKeys(const QString& text);

} // namespace AppLog

// Seconds with two decimals and "s" (1.5 s gives "1.50s"), the camera modules' duration text.
QString durationLogged(std::chrono::nanoseconds duration);

} // namespace orlentis
