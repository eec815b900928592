#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace orlentis::test {

// The path the test cameras serve by default; no output of the tool may hold it.
inline constexpr const char* kTestStreamPath = "/stream";

struct StreamToolRun {
    int exitCode = -1; // -1 when the tool crashed or did not end
    QByteArray output;  // stdout: the JSON object
    QString errors;     // stderr: messages and log lines
    QJsonObject json;
};

// Runs orlentis-stream (beside the test binary) in the test's profile with the event loop
// running, so fakes in this process keep answering, and checks what every run must keep: no stream
// path in its output or log lines (an rtsp:// or rtsps:// address names scheme://host:port only,
// and neither the test cameras' path nor any of `secrets`, such as a Protect stream alias, appears).
StreamToolRun runStreamTool(const QStringList& arguments, const QStringList& secrets = {}, int timeoutMs = 90000);

} // namespace orlentis::test
