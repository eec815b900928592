#pragma once

// A settings database file made full, damaged or read-only, as a person's disk can make it: the
// real SQLite file in the test's home, changed with the tools a test has (a size limit on the
// database, bytes written over the file, its mode and the process's file capabilities).

#include "Platform/DefaultsDatabase.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <optional>

namespace orlentis::test {

enum class SettingsFileCondition { full, truncated, garbageHeader, garbagePage, readOnly };

inline const char* conditionName(SettingsFileCondition condition)
{
    switch (condition) {
    case SettingsFileCondition::full: return "full";
    case SettingsFileCondition::truncated: return "truncated";
    case SettingsFileCondition::garbageHeader: return "garbageHeader";
    case SettingsFileCondition::garbagePage: return "garbagePage";
    case SettingsFileCondition::readOnly: return "readOnly";
    }
    return "?";
}

inline constexpr SettingsFileCondition kAllSettingsFileConditions[] = {
    SettingsFileCondition::full, SettingsFileCondition::truncated, SettingsFileCondition::garbageHeader,
    SettingsFileCondition::garbagePage, SettingsFileCondition::readOnly};

// Fills the open database up to a size limit at its present size: afterwards a write that adds a
// byte where the fillers went fails as on a full disk (SQLITE_FULL), while rewrites that fit in place
// and writes of other pages with room still succeed. The fillers go to the end of the key range and,
// for each key of `near`, just before it (where that key is inserted when it is new), under names
// no listing of the program's prefixes finds.
inline void fillToLimit(DefaultsDatabase& database, const QStringList& near = {})
{
    database.limitPageCount(database.pageCount());
    QStringList anchors{QStringLiteral("filler.")};
    for (const QString& key : near)
        anchors.append(key.chopped(1) + QChar(0x01) + QStringLiteral("filler."));
    int number = 0;
    for (const QString& anchor : anchors) {
        for (const int size : {512, 64, 8, 1}) {
            while (database.setValue(anchor + QString::number(number++), DefaultsDatabase::Value::fromData(QByteArray(size, 'f'))))
                ;
        }
    }
}

// The whole file's bytes, to tell that nothing wrote over it.
inline QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Damages a closed, settled database file: cut to half, its first 100 bytes garbage, or the page
// that holds `marker` (a text near the end of a value longer than a page: an overflow page) garbage.
inline bool damage(const QString& path, SettingsFileCondition condition, const QByteArray& marker = {})
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const QByteArray bytes = file.readAll();
    switch (condition) {
    case SettingsFileCondition::truncated:
        return file.resize(bytes.size() / 2);
    case SettingsFileCondition::garbageHeader:
        return file.seek(0) && file.write(QByteArray(100, char(0xA5))) == 100;
    case SettingsFileCondition::garbagePage: {
        const qsizetype at = bytes.indexOf(marker);
        const int pageSize = (uchar(bytes[16]) << 8) | uchar(bytes[17]);
        if (marker.isEmpty() || at < pageSize || pageSize < 512)
            return false;
        return file.seek(at / pageSize * pageSize) && file.write(QByteArray(pageSize, char(0xA5))) == pageSize;
    }
    case SettingsFileCondition::full:
    case SettingsFileCondition::readOnly:
        break;
    }
    return false;
}

// The page size of a closed database file, from its header.
inline int pageSizeOf(const QByteArray& bytes)
{
    return bytes.size() < 100 ? 0 : (uchar(bytes[16]) << 8) | uchar(bytes[17]);
}

// The number (from 1) of the first page after the header page whose bytes hold `marker`; 0 for none.
inline int pageHolding(const QString& path, const QByteArray& marker)
{
    const QByteArray bytes = fileBytes(path);
    const int pageSize = pageSizeOf(bytes);
    const qsizetype at = pageSize < 512 ? -1 : bytes.indexOf(marker, pageSize);
    return at < 0 ? 0 : int(at / pageSize) + 1;
}

// The first page of the file's free list (its trunk page); 0 when nothing is free.
inline int firstFreePage(const QString& path)
{
    const QByteArray bytes = fileBytes(path);
    if (bytes.size() < 100)
        return 0;
    return int((uchar(bytes[32]) << 24) | (uchar(bytes[33]) << 16) | (uchar(bytes[34]) << 8) | uchar(bytes[35]));
}

// Writes garbage over page `page` (from 1) of a closed, settled database file.
inline bool damagePage(const QString& path, int page)
{
    QFile file(path);
    if (page < 2 || !file.open(QIODevice::ReadWrite))
        return false;
    const int pageSize = pageSizeOf(file.read(100));
    return pageSize >= 512 && qint64(page) * pageSize <= file.size() && file.seek(qint64(page - 1) * pageSize)
        && file.write(QByteArray(pageSize, char(0xA5))) == pageSize;
}

// Makes the file read-only for this thread and the threads it starts from now on, also when the
// tests run as root: the mode is 0400 and the capabilities that override file modes leave the
// effective set (they stay permitted, so the destructor takes them back).
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const QString& path)
        : m_path(path)
    {
        QFile::setPermissions(path, QFile::ReadOwner);
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        if (::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        m_lowered = ::syscall(SYS_capset, &m_header, lowered) == 0;
    }
    ~ReadOnlyFile()
    {
        if (m_lowered)
            ::syscall(SYS_capset, &m_header, m_saved);
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

private:
    QString m_path;
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[2]{};
    bool m_lowered = false;
};

} // namespace orlentis::test
