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

} // namespace

ManagedDictionarySource::Reading ManagedDictionarySource::read() const
{
    using Kind = Reading::Kind;
    const auto invalid = [](const QString& why) { return Reading{Kind::invalid, {}, why}; };
    const QString unreadable = QStringLiteral("it could not be read; it must be a plain file, not a link.");
    const QString untrusted = QStringLiteral(
        "it and its folder must belong to root and be writable by root only (chown root:root; chmod 644 the "
        "file and 755 the folder).");
    const QString tooLarge = QStringLiteral("it is larger than 64 KiB.");
    const QByteArray file = QFile::encodeName(path);
    const int fd = ::open(file.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT ? Reading{} : invalid(unreadable);
    struct stat info {};
    struct stat folder {};
    const QByteArray folderPath = QFile::encodeName(QFileInfo(path).absolutePath());
    const auto refusal = [&]() -> std::optional<QString> {
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
            return unreadable;
        if (!trusted(info, trustedOwner) || ::stat(folderPath.constData(), &folder) != 0 || !trusted(folder, trustedOwner))
            return untrusted;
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
            return invalid(n < 0 ? unreadable : tooLarge);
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
