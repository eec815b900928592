#include "CameraPersistence/ManagedDictionarySource.h"

#include "NimbraCore/ExactJsonValue.h"
#include "NimbraCore/Json.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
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
    const Reading invalid{Kind::invalid, {}};
    const QByteArray file = QFile::encodeName(path);
    const int fd = ::open(file.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT ? Reading{} : invalid;
    struct stat info {};
    struct stat folder {};
    const QByteArray folderPath = QFile::encodeName(QFileInfo(path).absolutePath());
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || !trusted(info, trustedOwner)
        || ::stat(folderPath.constData(), &folder) != 0 || !trusted(folder, trustedOwner)
        || info.st_size > maximumBytes) {
        ::close(fd);
        return invalid;
    }
    QByteArray bytes;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || bytes.size() + n > maximumBytes) {
            ::close(fd);
            return invalid;
        }
        if (n == 0)
            break;
        bytes.append(buffer, n);
    }
    ::close(fd);
    // UTF-8 only, and no repeated member names (Qt would keep the last one silently).
    if (!nimbra::json::ExactJsonValue::read(bytes))
        return invalid;
    auto object = nimbra::json::parseObject(bytes);
    if (!object)
        return invalid;
    return {Kind::present, *object};
}

} // namespace orlentis
