#include "CameraEvents/EventCaptureList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QSaveFile>

#include <fcntl.h>
#include <unistd.h>

namespace orlentis {

namespace {

CaptureFailure unreadable()
{
    return CaptureFailure(QStringLiteral("The capture's event list could not be read."));
}

} // namespace

QString EventCaptureList::path(const CaptureAsset& asset)
{
    return QFileInfo(asset.url.toLocalFile()).dir().filePath(QString::fromLatin1(kFileName));
}

std::expected<QByteArray, CaptureFailure> EventCaptureList::encode(const std::vector<EventCaptureReference>& references)
{
    QJsonArray array;
    for (const EventCaptureReference& reference : references)
        array.append(reference.toJson());
    // Key order carries no meaning in the list; the writer's other rules are the stored form's.
    auto bytes = nimbra::json::write(QJsonValue(array), {.sortKeys = false, .escapeSlashes = true});
    if (!bytes)
        return std::unexpected(CaptureFailure(QStringLiteral("The capture's event list could not be encoded.")));
    return *bytes;
}

std::expected<void, CaptureFailure> EventCaptureList::write(const std::vector<EventCaptureReference>& references,
                                                            const CaptureAsset& asset)
{
    if (!asset.url.isLocalFile())
        return std::unexpected(CaptureFailure(QStringLiteral("The capture file is outside the capture folder.")));
    auto bytes = encode(references);
    if (!bytes)
        return std::unexpected(bytes.error());
    const QString target = path(asset);
    // Never into a folder that has gone: QSaveFile would not create it, and nothing else may.
    if (!QFileInfo(QFileInfo(target).path()).isDir())
        return std::unexpected(CaptureFailure(QStringLiteral("The capture's folder no longer exists.")));
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        return std::unexpected(CaptureFailure(QStringLiteral("The capture's event list could not be written.")));
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(*bytes) != bytes->size() || !file.commit())
        return std::unexpected(CaptureFailure(QStringLiteral("The capture's event list could not be written.")));
    return {};
}

nimbra::json::Decoded<std::vector<EventCaptureReference>> EventCaptureList::decode(QByteArrayView bytes)
{
    if (bytes.size() > kFileSizeLimit)
        return std::unexpected(nimbra::json::DecodeError{QString(), QStringLiteral("invalid value")});
    auto parsed = nimbra::json::parse(bytes);
    if (!parsed)
        return std::unexpected(parsed.error());
    if (!parsed->isArray())
        return std::unexpected(nimbra::json::DecodeError{QString(), QStringLiteral("wrong type")});
    const QJsonArray array = parsed->toArray();
    if (std::size_t(array.size()) > kReferenceLimit)
        return std::unexpected(nimbra::json::DecodeError{QString(), QStringLiteral("invalid value")});
    std::vector<EventCaptureReference> references;
    references.reserve(array.size());
    for (qsizetype index = 0; index < array.size(); ++index) {
        const QJsonValue element = array.at(index);
        if (!element.isObject())
            return std::unexpected(nimbra::json::nested(nimbra::json::DecodeError{QString(), QStringLiteral("wrong type")}, index));
        auto reference = EventCaptureReference::fromJson(element.toObject());
        if (!reference)
            return std::unexpected(nimbra::json::nested(reference.error(), index));
        references.push_back(std::move(*reference));
    }
    return references;
}

std::expected<std::vector<EventCaptureReference>, CaptureFailure> EventCaptureList::read(const CaptureAsset& asset)
{
    const int fd = ::open(QFile::encodeName(path(asset)).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(unreadable());
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::unexpected(unreadable());
    }
    const QByteArray bytes = file.read(kFileSizeLimit + 1);
    if (bytes.size() > kFileSizeLimit)
        return std::unexpected(unreadable());
    auto references = decode(bytes);
    if (!references)
        return std::unexpected(unreadable());
    return std::move(*references);
}

} // namespace orlentis
