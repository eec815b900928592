#include "CameraPersistence/ManagedDictionarySource.h"

#include "NimbraCore/ExactJsonValue.h"
#include "NimbraCore/Json.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orlentis {

namespace {

bool trusted(const struct stat& info, uid_t owner)
{
    return info.st_uid == owner && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// What is wrong with the file's or its folder's owner or modes, said of the one that is wrong.
QString untrustedReason(const char* what, const struct stat& info, uid_t owner, const char* mode)
{
    if (info.st_uid != owner)
        return QStringLiteral("%1 must belong to root (chown root:root); it belongs to user %2.")
            .arg(QLatin1String(what))
            .arg(info.st_uid);
    return QStringLiteral("%1 must be writable by root only (chmod %2); now others can write to it.")
        .arg(QLatin1String(what), QLatin1String(mode));
}

} // namespace

ManagedDictionarySource::Reading ManagedDictionarySource::read() const
{
    using Kind = Reading::Kind;
    const auto invalid = [](const QString& why) { return Reading{Kind::invalid, {}, why}; };
    const QString tooLarge = QStringLiteral("it is larger than 64 KiB.");
    const QString notRead = QStringLiteral("it could not be read from the disk.");
    const QByteArray file = QFile::encodeName(path);
    const int fd = ::open(file.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        switch (errno) {
        case ENOENT:
            return Reading{};
        case EACCES:
        case EPERM:
            return invalid(QStringLiteral("Orlentis is not allowed to read it; it must be readable by every user "
                                          "(chmod 644)."));
        case ELOOP:
            return invalid(QStringLiteral("it is a link; it must be the file itself."));
        default:
            return invalid(notRead);
        }
    }
    struct stat info {};
    struct stat folder {};
    const QByteArray folderPath = QFile::encodeName(QFileInfo(path).absolutePath());
    const auto refusal = [&]() -> std::optional<QString> {
        if (::fstat(fd, &info) != 0)
            return notRead;
        if (!S_ISREG(info.st_mode))
            return QStringLiteral("it is not a plain file.");
        if (!trusted(info, trustedOwner))
            return untrustedReason("it", info, trustedOwner, "644");
        if (::stat(folderPath.constData(), &folder) != 0)
            return notRead;
        if (!trusted(folder, trustedOwner))
            return untrustedReason("its folder", folder, trustedOwner, "755");
        if (info.st_size > maximumBytes)
            return tooLarge;
        return std::nullopt;
    }();
    if (refusal) {
        ::close(fd);
        return invalid(*refusal);
    }
    QByteArray bytes;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || bytes.size() + n > maximumBytes) {
            ::close(fd);
            return invalid(n < 0 ? notRead : tooLarge);
        }
        if (n == 0)
            break;
        bytes.append(buffer, n);
    }
    ::close(fd);
    // UTF-8 only, and no repeated member names (Qt would keep the last one silently).
    const QString notAnObject = QStringLiteral(
        "it must hold one JSON object in UTF-8, each key once, such as {\"Room\": \"Lobby\", ...}.");
    if (!nimbra::json::ExactJsonValue::read(bytes))
        return invalid(notAnObject);
    auto object = nimbra::json::parseObject(bytes);
    if (!object)
        return invalid(notAnObject);
    return {Kind::present, *object, {}};
}

} // namespace orlentis
