#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <utility>

namespace orlentis::test {

inline const QString kCameraA = QStringLiteral("11111111-1111-4111-8111-111111111111");
inline const QString kCameraB = QStringLiteral("11111111-1111-4111-8111-222222222222");
inline const QString kGroupA = QStringLiteral("22222222-2222-4222-8222-111111111111");
inline const QString kGroupB = QStringLiteral("22222222-2222-4222-8222-222222222222");

inline QJsonObject rtspCamera(const QString& id, const QString& endpoint = QStringLiteral("rtsp://127.0.0.1:8554/a"),
                              const QString& password = QStringLiteral("secret"))
{
    return {{"id", id},         {"name", "Camera " + id.right(2)}, {"kind", "rtsp"},
            {"endpoint", endpoint}, {"username", "viewer"},       {"password", password}};
}

// Entry identifiers are derived from the group's and the camera's, unless `entryID` names one.
inline QJsonObject group(const QString& id, const QString& name, const QStringList& cameraIDs,
                         const QString& entryID = {})
{
    QJsonArray entries;
    for (const QString& camera : cameraIDs)
        entries.append(QJsonObject{
            {"id", entryID.isEmpty() ? "33333333-" + id.right(4) + "-4333-8333-" + camera.right(12) : entryID},
            {"cameraID", camera}});
    return {{"id", id}, {"name", name}, {"entries", entries}};
}

inline QByteArray json(const QJsonArray& array) { return QJsonDocument(array).toJson(QJsonDocument::Compact); }
inline QByteArray json(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

// A managed document of the given entries, each data encoded as Base64.
inline QByteArray document(const QList<std::pair<QString, QByteArray>>& entries,
                           const QString& spaceName = QStringLiteral("Home"), double capturedAt = 0)
{
    QJsonArray array;
    for (const auto& [key, data] : entries)
        array.append(QJsonObject{{"key", key}, {"data", QString::fromLatin1(data.toBase64())}});
    return json(QJsonObject{{"formatVersion", 1},
                            {"schemaVersion", 2},
                            {"spaceName", spaceName},
                            {"capturedAt", capturedAt},
                            {"entries", array}});
}

// Two cameras and a group "Lobby" of both.
inline QByteArray standardDocument(const QString& password = QStringLiteral("secret"))
{
    return document({{"camera.records.v1", json(QJsonArray{rtspCamera(kCameraA, "rtsp://127.0.0.1:8554/a", password),
                                                            rtspCamera(kCameraB, "rtsp://127.0.0.1:8554/b")})},
                     {"camera.groups.v1", json(QJsonArray{group(kGroupA, "Lobby", {kCameraA, kCameraB})})}});
}

} // namespace orlentis::test
