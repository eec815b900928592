#pragma once

#include "Support/TestEnvironment.h"

#include <QProcess>
#include <QRegularExpression>
#include <QUrl>
#include <QStringList>

#include <cstdint>

namespace orlentis::test {

// The fake ONVIF device of tests/Support/fake_onvif_device.py on 127.0.0.1 (and 127.0.0.2 as the
// "other host"), stopped with the fixture. Records the SOAP calls it received.
class FakeOnvifDevice {
public:
    explicit FakeOnvifDevice(const QStringList& arguments = {})
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        QStringList{QStringLiteral(ORLENTIS_SOURCE_DIR "/tests/Support/fake_onvif_device.py")}
                            + arguments);
        waitUntil([this] {
            read();
            return m_httpPort != 0 || m_process.state() == QProcess::NotRunning;
        }, 20000);
    }
    ~FakeOnvifDevice()
    {
        m_process.kill();
        m_process.waitForFinished();
    }

    bool isReady() const { return m_httpPort != 0; }
    QUrl url(const QString& path = QStringLiteral("/onvif/device_service"), bool secure = false) const
    {
        return QUrl(QStringLiteral("%1://127.0.0.1:%2%3")
                        .arg(secure ? QStringLiteral("https") : QStringLiteral("http"))
                        .arg(secure ? m_httpsPort : m_httpPort)
                        .arg(path));
    }
    // Every "call" line so far: "<operation> <scheme> <path> auth=<scheme> contentType=...".
    QStringList calls()
    {
        m_process.waitForReadyRead(50);
        read();
        return m_calls;
    }
    qsizetype count(const QString& operation)
    {
        return calls().filter(QRegularExpression(QStringLiteral("^") + operation + QStringLiteral(" "))).size();
    }
    // The reference parameters of every request to the pull point, as JSON lists in arrival order.
    QStringList referenceParameters()
    {
        calls();
        return m_refs;
    }
    // Every PTZ request as the device parsed it: "<operation> <JSON of its fields>".
    QStringList ptzRequests()
    {
        calls();
        return m_ptz;
    }
    // The profile token of every GetStreamUri, in arrival order.
    QStringList streamRequests()
    {
        calls();
        return m_streams;
    }
    // Writes one line to the device's standard input ("motion" for --events on-request).
    void tell(const QByteArray& line)
    {
        m_process.write(line + '\n');
        m_process.waitForBytesWritten(1000);
    }
    // Gives the https port a new self-signed certificate and ends its open connections, as a
    // device's reset or firmware update does; true once the device has.
    bool changeCertificate()
    {
        const int before = m_certificateChanges;
        tell("new-certificate");
        return waitUntil([&] {
            calls();
            return m_certificateChanges > before;
        }, 20000);
    }
    // Sets the device clock `seconds` from the local clock, as a restart's reset or NTP does; true
    // once the device has.
    bool setClockSkew(double seconds)
    {
        const int before = m_clockChanges;
        tell("skew " + QByteArray::number(seconds, 'f', 3));
        return waitUntil([&] {
            calls();
            return m_clockChanges > before;
        }, 20000);
    }
    // The authenticated requests so far: every call but GetSystemDateAndTime.
    qsizetype logins()
    {
        return calls().size() - count(QStringLiteral("GetSystemDateAndTime"));
    }
    void clearCalls()
    {
        calls();
        m_calls.clear();
    }

private:
    void read()
    {
        m_buffer += m_process.readAllStandardOutput();
        qsizetype newline;
        while ((newline = m_buffer.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(m_buffer.left(newline));
            m_buffer.remove(0, newline + 1);
            if (line.startsWith(QStringLiteral("ready "))) {
                const QStringList ports = line.mid(6).split(u' ');
                m_httpPort = ports.value(0).toUShort();
                m_httpsPort = ports.value(1).toUShort();
            } else if (line.startsWith(QStringLiteral("ptz "))) {
                m_ptz.append(line.mid(4));
            } else if (line.startsWith(QStringLiteral("stream "))) {
                m_streams.append(line.mid(7));
            } else if (line.startsWith(QStringLiteral("refs "))) {
                m_refs.append(line.mid(5));
            } else if (line.startsWith(QStringLiteral("call "))) {
                m_calls.append(line.mid(5));
            } else if (line == u"certificate changed") {
                ++m_certificateChanges;
            } else if (line == u"skew changed") {
                ++m_clockChanges;
            }
        }
    }

    QProcess m_process;
    QByteArray m_buffer;
    QStringList m_calls;
    QStringList m_ptz;
    QStringList m_refs;
    QStringList m_streams;
    std::uint16_t m_httpPort = 0;
    std::uint16_t m_httpsPort = 0;
    int m_certificateChanges = 0;
    int m_clockChanges = 0;
};

} // namespace orlentis::test
