#include "CameraRTSP/RtspServerTrust.h"

#include "Support/TestEnvironment.h"

#include <QProcess>

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

QSslCertificate makeSelfSigned(const QString& name)
{
    const QString dir = test::temporaryHome();
    const QString cert = dir + u'/' + name + QStringLiteral(".pem");
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-keyout"), dir + u'/' + name + QStringLiteral(".key"), QStringLiteral("-out"), cert,
                   QStringLiteral("-days"), QStringLiteral("30"), QStringLiteral("-subj"), QStringLiteral("/CN=") + name});
    openssl.waitForFinished();
    const auto certificates = QSslCertificate::fromPath(cert);
    return certificates.isEmpty() ? QSslCertificate() : certificates.first();
}

} // namespace

TEST(RtspServerTrust, AcceptsOnlyThePinnedLeafWhileValid)
{
    const QSslCertificate camera = makeSelfSigned(QStringLiteral("camera"));
    const QSslCertificate other = makeSelfSigned(QStringLiteral("impostor"));
    ASSERT_FALSE(camera.isNull());
    ASSERT_FALSE(other.isNull());
    const QByteArray pin = camera.toDer();
    const QDateTime now = QDateTime::currentDateTimeUtc();

    struct Case {
        const char* what;
        QList<QSslCertificate> chain;
        QByteArray pin;
        QDateTime at;
        bool trusted;
    };
    const Case cases[] = {
        {"pinned leaf", {camera}, pin, now, true},
        {"pinned leaf with more chain", {camera, other}, pin, now, true},
        {"other leaf", {other}, pin, now, false},
        {"pin further down the chain", {other, camera}, pin, now, false},
        {"no chain", {}, pin, now, false},
        {"no pin", {camera}, QByteArray(), now, false},
        {"expired", {camera}, pin, camera.expiryDate().addSecs(60), false},
        {"not yet valid", {camera}, pin, camera.effectiveDate().addSecs(-60), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RtspServerTrust::evaluateServerTrust(c.chain, c.pin, c.at), c.trusted) << c.what;
}
