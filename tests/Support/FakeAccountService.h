#pragma once

#include "Support/FakeServiceServer.h"

#include <QCryptographicHash>
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace orlentis::test {

// The account service as the account model meets it, over FakeServiceServer: check-ins, the
// device list with renames, sign-out, and the browser sign-in with the service's own checks. At
// start it keeps the state with the nonce hash and the verifier's S256 digest; the Apple page
// (`authorize`, or GET /apple/authorize?<its query>) turns an authorization address into the callback with a one-time ticket; the
// completion is accepted only for that state and ticket with a verifier whose S256 digest matches.
class FakeAccountService {
public:
    struct Attempt {
        QString state;
        QString nonceHash;
        QString verifierHash;
        QString ticket;
        bool completed = false;
    };

    FakeAccountService()
    {
        server.setHandler([this](const CapturedRequest& request) { return answer(request); });
    }

    QUrl baseURL() const { return server.baseURL(); }

    // The browser's part: follows the authorization address to the Apple page, which answers with
    // the application's callback address (empty when the address is not one the service gave).
    QString authorize(const QUrl& authorizationURL)
    {
        const QUrlQuery query(authorizationURL);
        const QString state = query.queryItemValue(QStringLiteral("state"));
        const QString nonce = query.queryItemValue(QStringLiteral("nonce"));
        for (Attempt& attempt : attempts) {
            if (attempt.state == state && attempt.nonceHash == nonce) {
                attempt.ticket = randomText();
                return QStringLiteral("com.tessmor.orlentis.auth://callback?state=%1&ticket=%2")
                    .arg(state, attempt.ticket);
            }
        }
        return {};
    }

    static QString s256(const QString& text)
    {
        return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256)
                                       .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    }

    QList<CapturedRequest> requestsTo(const QByteArray& path) const
    {
        QList<CapturedRequest> found;
        for (const auto& request : server.requests()) {
            if (request.target == "/orlentis/v1/" + path)
                found.append(request);
        }
        return found;
    }

    static QJsonObject bodyOf(const CapturedRequest& request) { return QJsonDocument::fromJson(request.body).object(); }

    FakeServiceServer server;
    QList<Attempt> attempts;
    QStringList refusals; // why a start or completion was refused
    QString accountID = QStringLiteral("ACCOUNT-0001");
    QString accountName = QStringLiteral("Pat Smith");
    QString accountEmail = QStringLiteral("pat@example.com");
    QString deviceID;           // the device signing in, from the start
    QString deviceName = QStringLiteral("Desk");
    QString sessionToken;       // the token the completion made current
    bool signedOut = false;

    // Organizations of the signed-in account: the caller's role in each, its members and revision.
    struct Member {
        QString accountID;
        QString role;
    };
    struct Organization {
        QString accountID;
        QString name;
        QString role = QStringLiteral("owner");
        bool corporate = true;
        qint64 revision = 1;
        QList<Member> members = {};
    };
    QList<Organization> organizations;
    QString deploymentToken;    // the enrollment token the last token call issued
    int tokenSerial = 0;
    QString transferID = QStringLiteral("TRANSFER-0001"); // what a transfer start offers, and accept takes

    // An organization's fleet: listed in pages of at most `fleetPageSize` behind cursors holding
    // "+", "/" and "=", unregistered (devices/remove with an organization) at the current revision.
    QString fleetOrganizationID = QStringLiteral("ORG-1");
    QList<QJsonObject> fleet;
    int fleetPageSize = 100;
    qint64 fleetRevision = 1;
    bool fleetFails = false;      // every fleet page answers 503
    int fleetDripMs = 0;          // a fleet page's body comes one byte per interval (keep such pages small)
    QStringList unregisteredDevices;

    // `count` fleet devices "Fleet Mac N", the first three named as a spreadsheet would misread them.
    static QList<QJsonObject> fleetOf(int count)
    {
        QList<QJsonObject> devices;
        for (int i = 0; i < count; ++i) {
            QString name = QStringLiteral("Fleet Mac %1").arg(i);
            if (i == 0)
                name = QStringLiteral("=SUM(A1)");
            else if (i == 1)
                name = QStringLiteral("a,\"b\"");
            else if (i == 2)
                name = QStringLiteral("x\ny");
            devices.append(QJsonObject{{"id", QStringLiteral("FLEET-%1").arg(i, 4, 10, QLatin1Char('0'))}, {"name", name},
                                       {"platform", "Mac"}, {"model", "Mac mini"}, {"lastSeenAt", "2026-12-14T10:00:00Z"},
                                       {"linked", false}, {"serial", QStringLiteral("C02X%1").arg(i)}});
        }
        return devices;
    }

private:
    QByteArray fleetPage(qsizetype offset, qsizetype limit) const
    {
        QJsonArray devices;
        for (qsizetype i = offset; i < std::min(offset + limit, fleet.size()); ++i)
            devices.append(fleet[i]);
        QJsonObject page{{"asOf", "2026-12-14T12:00:00Z"}, {"devices", devices}, {"stateVersion", fleetRevision}};
        if (offset + limit < fleet.size())
            page.insert("nextDeviceCursor", QStringLiteral("a+b/c=%1").arg(offset + limit));
        return QJsonDocument(page).toJson(QJsonDocument::Compact);
    }

    std::optional<FakeAnswer> answerFleet(const CapturedRequest& request, const QJsonObject& body)
    {
        const QByteArray path = request.target;
        if (path.contains("/licenses?")) {
            const QUrlQuery query(QString::fromLatin1(path.mid(path.indexOf('?') + 1)));
            if (query.queryItemValue("organizationAccountID", QUrl::FullyDecoded) != fleetOrganizationID)
                return FakeAnswer::json(403, "{}");
            if (fleetFails)
                return FakeAnswer::json(503, "{}");
            const QString cursor = query.queryItemValue("deviceCursor", QUrl::FullyDecoded);
            const qsizetype offset = cursor.isEmpty() ? 0 : cursor.mid(QStringLiteral("a+b/c=").size()).toLongLong();
            const int limit = std::min(fleetPageSize, std::max(1, query.queryItemValue("limit").toInt()));
            return FakeAnswer{.status = 200, .body = fleetPage(offset, limit), .dripIntervalMs = fleetDripMs};
        }
        if (path.endsWith("devices/remove") && body.contains("organizationAccountID")) {
            if (body.value("organizationAccountID").toString() != fleetOrganizationID)
                return FakeAnswer::json(403, "{}");
            if (body.value("revision").toInteger() != fleetRevision)
                return FakeAnswer::json(409, "{}");
            const QString id = body.value("deviceID").toString();
            for (QJsonObject& device : fleet) {
                if (device.value("id").toString() == id) {
                    device.insert("blocked", true);
                    device.insert("blockReason", "unregister");
                }
            }
            unregisteredDevices.append(id);
            ++fleetRevision;
            return FakeAnswer::json(200, fleetPage(0, fleetPageSize));
        }
        return std::nullopt;
    }

    static QString randomText()
    {
        QByteArray bytes(32, Qt::Uninitialized);
        for (auto& byte : bytes)
            byte = char(std::rand() & 0xff);
        return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    }

    QByteArray inventory() const
    {
        QJsonArray devices{
            QJsonObject{{"id", deviceID}, {"name", deviceName}, {"platform", "Linux"}, {"model", "Desk"},
                        {"lastSeenAt", "2026-12-14T10:00:00Z"}, {"linked", true}},
            QJsonObject{{"id", QString(43, u'P')}, {"name", "Pat's iPhone"}, {"platform", "iPhone"},
                        {"model", "iPhone"}, {"lastSeenAt", "2026-12-10T08:00:00Z"}, {"linked", true}},
        };
        return QJsonDocument(QJsonObject{{"asOf", "2026-12-14T12:00:00Z"}, {"devices", devices}}).toJson();
    }

    FakeAnswer answer(const CapturedRequest& request)
    {
        const QByteArray path = request.target;
        const QJsonObject body = bodyOf(request);
        static const QRegularExpression lowerHex(QStringLiteral("^[0-9a-f]{64}$"));
        static const QRegularExpression base64url(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
        if (path.startsWith("/apple/authorize?")) {
            // The stand-in of Apple's page, for a browser played by a script: the callback as text.
            const QUrl page(QStringLiteral("https://appleid.apple.com/auth/authorize?")
                            + QString::fromUtf8(path.mid(path.indexOf('?') + 1)));
            const QString callback = authorize(page);
            return callback.isEmpty() ? FakeAnswer::json(404, "{}")
                                      : FakeAnswer{.status = 200,
                                                   .headers = {{"Content-Type", "text/plain"}},
                                                   .body = callback.toUtf8()};
        }
        if (path.endsWith("auth/apple/start")) {
            Attempt attempt{body.value("state").toString(), body.value("nonceHash").toString(),
                            body.value("verifierHash").toString(), {}};
            if (!lowerHex.match(attempt.nonceHash).hasMatch() || !base64url.match(attempt.verifierHash).hasMatch()
                || !base64url.match(attempt.state).hasMatch()) {
                refusals.append(QStringLiteral("start: malformed nonce hash, verifier hash or state"));
                return FakeAnswer::json(400, "{}");
            }
            deviceID = body.value("deviceID").toString();
            attempts.append(attempt);
            const QString url = QStringLiteral("https://appleid.apple.com/auth/authorize?client_id=com.tessmor."
                                               "orlentis.web&response_type=code&response_mode=form_post&state=%1&nonce=%2")
                                    .arg(attempt.state, attempt.nonceHash);
            return FakeAnswer::json(200, QJsonDocument(QJsonObject{{"authorizationURL", url}}).toJson());
        }
        if (path.endsWith("auth/apple/complete")) {
            for (Attempt& attempt : attempts) {
                if (attempt.state != body.value("state").toString())
                    continue;
                if (attempt.completed || attempt.ticket.isEmpty() || attempt.ticket != body.value("ticket").toString()) {
                    refusals.append(QStringLiteral("complete: unknown or used ticket"));
                    return FakeAnswer::json(400, "{}");
                }
                if (s256(body.value("verifier").toString()) != attempt.verifierHash) {
                    refusals.append(QStringLiteral("complete: the verifier does not match its S256 digest"));
                    return FakeAnswer::json(400, "{}");
                }
                attempt.completed = true;
                sessionToken = body.value("sessionToken").toString();
                signedOut = false;
                const QJsonObject account{{"accountID", accountID}, {"name", accountName}, {"email", accountEmail}};
                return FakeAnswer::json(
                    200, QJsonDocument(QJsonObject{{"account", account}, {"appleUserID", "APPLE-USER-1"}}).toJson());
            }
            refusals.append(QStringLiteral("complete: unknown state"));
            return FakeAnswer::json(400, "{}");
        }
        const QByteArray authorization = request.header("Authorization").value_or(QByteArray());
        const bool authorized = !sessionToken.isEmpty() && authorization == "Bearer " + sessionToken.toUtf8();
        if (path.endsWith("devices/check-in")) {
            const char* session = sessionToken.isEmpty() || signedOut ? "none" : (authorized ? "valid" : "none");
            return FakeAnswer::json(200, QStringLiteral(R"({"accountConfigured":true,"diagnosticsEnabled":true,)"
                                                        R"("productionVersion":"1.2","isPrerelease":false,"session":"%1"})")
                                             .arg(QLatin1String(session))
                                             .toUtf8());
        }
        if (!authorized)
            return FakeAnswer::json(401, "{}");
        if (auto fleetAnswer = answerFleet(request, body))
            return *fleetAnswer;
        if (path.endsWith("devices/rename")) {
            if (body.value("deviceID").toString() == deviceID)
                deviceName = body.value("name").toString();
            return FakeAnswer::json(200, inventory());
        }
        if (path.endsWith("licenses"))
            return FakeAnswer::json(200, inventory());
        if (path.endsWith("account/session")) {
            signedOut = true;
            return FakeAnswer{.status = 204, .body = {}};
        }
        if (auto answered = answerOrganization(request, body))
            return *answered;
        return FakeAnswer::json(404, "{}");
    }

    Organization* organization(const QString& accountID)
    {
        for (Organization& organization : organizations) {
            if (organization.accountID == accountID)
                return &organization;
        }
        return nullptr;
    }

    static QJsonArray membersJson(const Organization& organization)
    {
        QJsonArray members;
        for (const Member& member : organization.members)
            members.append(QJsonObject{{"accountID", member.accountID}, {"role", member.role}, {"revision", 1}});
        return members;
    }

    // The organization calls: writes must quote the organization's current revision.
    std::optional<FakeAnswer> answerOrganization(const CapturedRequest& request, const QJsonObject& body)
    {
        const QByteArray route = request.target.split('?').first();
        const auto reply = [](const QJsonObject& object) { return FakeAnswer::json(200, QJsonDocument(object).toJson()); };
        if (route.endsWith("enterprise/organizations")) {
            QJsonArray list;
            for (const Organization& organization : organizations)
                list.append(QJsonObject{{"accountID", organization.accountID}, {"name", organization.name},
                                        {"role", organization.role}, {"corporate", organization.corporate},
                                        {"stateVersion", organization.revision}});
            return reply(QJsonObject{{"organizations", list}});
        }
        const QString organizationID = request.method == "GET"
            ? QUrlQuery(QString::fromUtf8(request.target.mid(route.size() + 1))).queryItemValue("organizationAccountID")
            : body.value("organizationAccountID").toString();
        Organization* found = organization(organizationID);
        if (route.endsWith("enterprise/administrators") && request.method == "GET") {
            if (!found)
                return FakeAnswer::json(404, "{}");
            return reply(QJsonObject{{"members", membersJson(*found)}, {"stateVersion", found->revision}});
        }
        const bool known = route.contains("deployment-token") || route.contains("enterprise/administrators");
        if (!known)
            return std::nullopt;
        if (!found)
            return FakeAnswer::json(404, "{}");
        if (body.value("revision").toInteger(-1) != found->revision)
            return FakeAnswer::json(409, R"({"error":"stale revision"})");
        ++found->revision;
        if (route.contains("deployment-token")) {
            const bool created = deploymentToken.isEmpty() || !route.endsWith("deployment-token");
            if (created)
                deploymentToken = QStringLiteral("ENROLL-%1-%2").arg(++tokenSerial).arg(randomText().left(12));
            return reply(QJsonObject{{"token", deploymentToken}, {"created", created},
                                     {"rotated", route.endsWith("rotate") || route.endsWith("revoke")},
                                     {"stateVersion", found->revision}});
        }
        const QString memberID = body.value("memberAccountID").toString();
        if (route.endsWith("transfer")) {
            return reply(QJsonObject{{"stateVersion", found->revision}, {"transferID", transferID}});
        }
        if (route.endsWith("accept-owner")) {
            if (body.value("transferID").toString() != transferID)
                return FakeAnswer::json(409, R"({"error":"unknown transfer"})");
            found->role = QStringLiteral("owner");
            bool listed = false;
            for (Member& member : found->members) {
                if (member.accountID == accountID) {
                    member.role = QStringLiteral("owner");
                    listed = true;
                } else if (member.role == u"owner") {
                    member.role = QStringLiteral("admin");
                }
            }
            if (!listed)
                found->members.append(Member{accountID, QStringLiteral("owner")});
            return reply(QJsonObject{{"stateVersion", found->revision}, {"members", membersJson(*found)}});
        }
        if (request.method == "DELETE") {
            found->members.removeIf([&](const Member& member) { return member.accountID == memberID; });
        } else {
            bool listed = false;
            for (Member& member : found->members) {
                if (member.accountID == memberID) {
                    member.role = body.value("role").toString();
                    listed = true;
                }
            }
            if (!listed)
                found->members.append(Member{memberID, body.value("role").toString()});
        }
        return reply(QJsonObject{{"stateVersion", found->revision}, {"members", membersJson(*found)}});
    }
};

} // namespace orlentis::test
