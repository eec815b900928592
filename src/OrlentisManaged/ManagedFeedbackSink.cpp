#include "OrlentisManaged/ManagedFeedbackSink.h"

#include "NimbraCore/Json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QSaveFile>

#include <sys/stat.h>

namespace orlentis {

namespace {

constexpr qint64 kMaximumBytes = 64 * 1024;

bool makeFolder(const QString& folder)
{
    if (QFileInfo(folder).isDir())
        return true;
    if (!QDir().mkpath(folder))
        return false;
    return ::chmod(QFile::encodeName(folder).constData(), 0700) == 0;
}

} // namespace

QString ManagedFeedbackSink::defaultPath()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/Orlentis/managed-feedback.json");
}

std::optional<QMap<QString, QString>> ManagedFeedbackSink::read() const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaximumBytes)
        return std::nullopt;
    const auto object = nimbra::json::parseObject(file.read(kMaximumBytes));
    if (!object)
        return std::nullopt;
    QMap<QString, QString> feedback;
    for (auto it = object->begin(); it != object->end(); ++it) {
        if (!it.value().isString())
            return std::nullopt;
        feedback.insert(it.key(), it.value().toString());
    }
    return feedback;
}

bool ManagedFeedbackSink::write(const QMap<QString, QString>& feedback) const
{
    if (read() == feedback)
        return true;
    if (!makeFolder(QFileInfo(m_path).absolutePath()))
        return false;
    QJsonObject object;
    for (auto it = feedback.begin(); it != feedback.end(); ++it)
        object.insert(it.key(), it.value());
    const auto bytes = nimbra::json::write(object);
    if (!bytes)
        return false;
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(*bytes);
    return file.commit();
}

} // namespace orlentis
