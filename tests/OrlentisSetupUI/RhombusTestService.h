#pragma once

#include "CameraRhombus/RhombusClient.h"
#include "Support/FakeServiceServer.h"

#include <QTemporaryDir>

#include <optional>

namespace orlentis::test {

// The Rhombus API on 127.0.0.1 over TLS: the key "bad" is refused with 401, "slow" never gets an
// answer, any other key belongs to the organization "Acme Security".
struct RhombusService {
    QTemporaryDir folder;
    std::optional<TestCertificate> certificate = TestCertificate::make(folder.path());
    FakeServiceServer server{certificate->serverConfiguration};

    RhombusService()
    {
        server.setHandler([](const CapturedRequest& request) {
            const QByteArray key = request.header("x-auth-apikey").value_or(QByteArray());
            if (key == "bad")
                return FakeAnswer::json(401, "{}");
            if (key == "slow")
                return FakeAnswer{.stall = true};
            if (request.target == "/api/org/getOrgV2")
                return FakeAnswer::json(200, R"({"org":{"uuid":"org-)" + key + R"(","name":"  Acme Security "}})");
            return FakeAnswer::json(200, "{}");
        });
    }
    RhombusClient::Options options() const
    {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates({certificate->certificate});
        QUrl base = server.baseURL();
        base.setPath(QStringLiteral("/api"));
        return {.apiBaseURL = base, .sslConfiguration = tls, .now = {}, .transport = {}};
    }
};

} // namespace orlentis::test
