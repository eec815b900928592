#include "CameraSupport/StreamAddressLog.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace orlentis;

TEST(StreamAddressLog, NamesSchemeHostAndPortOnly)
{
    struct Case {
        QString address;
        QString logged;
    };
    const Case cases[] = {
        {QStringLiteral("rtsps://10.0.0.1:7441/Qx7SecretAlias?enableSrtp"), QStringLiteral("rtsps://10.0.0.1:7441")},
        {QStringLiteral("rtsp://admin:secret@cam.local/live/ch0?token=abc"), QStringLiteral("rtsp://cam.local:554")},
        {QStringLiteral("rtsps://cam.local/x"), QStringLiteral("rtsps://cam.local:322")},
        {QStringLiteral("rtsp://[fe80::1]:8554/stream"), QStringLiteral("rtsp://[fe80::1]:8554")},
        {QStringLiteral("/just/a/path"), QStringLiteral("[redacted]")},
        {QStringLiteral("not an address at all"), QStringLiteral("[redacted]")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        EXPECT_EQ(StreamAddressLog::text(c.address), c.logged);
        EXPECT_EQ(StreamAddressLog::text(QUrl(c.address)), c.logged);
    }
}
