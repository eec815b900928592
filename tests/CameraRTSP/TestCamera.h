#pragma once

#include <QProcess>
#include <QStringList>

#include <cstdint>

namespace orlentis::test {

// The local GStreamer test camera (tests/Support/rtsp_test_camera.py) on 127.0.0.1 and a free
// port, stopped with the fixture; or another script of tests/Support that serves RTSP the same way
// (rtsp_quirks_relay.py in front of a test camera).
class TestCamera {
public:
    explicit TestCamera(const QStringList& arguments, const QString& script = QStringLiteral("rtsp_test_camera.py"));
    ~TestCamera();

    bool isReady() const { return m_port != 0; }
    std::uint16_t port() const { return m_port; }
    QString url(const QString& path = QStringLiteral("/stream")) const;
    // The lines the camera printed since it started ("request KEEPALIVE", ...).
    QStringList output();
    // A command of a camera started with --commands ("away", "back"); true once it was carried out.
    bool command(const QByteArray& command);

private:
    QProcess m_process;
    std::uint16_t m_port = 0;
    QByteArray m_output;
};

} // namespace orlentis::test
