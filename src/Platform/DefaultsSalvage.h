#pragma once

#include "Platform/DefaultsDatabase.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <expected>
#include <map>
#include <optional>

struct sqlite3;

namespace orlentis {

// What can still be read of a damaged defaults file, read without writing to it, and the two
// steps that mend it: a copy of the damaged file kept beside it, and a new file of the rows read
// put in its place. Rows are read by SQLite's scans in key order from both ends; the pages are read
// by hand only to name the row of a cell that the check names.
class DefaultsSalvage {
public:
    struct Row {
        int type = 0;
        QByteArray value;
        bool operator==(const Row&) const = default;
    };

    // Every problem the file's check finds; empty for a sound file. Fails (with SQLite's extended
    // code) when the check cannot run to its end (not a database, shorter than its header says, a
    // page of the table unreadable).
    static std::expected<QStringList, int> integrityProblems(sqlite3* db);
    // Whether a check that failed with `extendedCode` failed on the file's damage. One that could
    // not run (busy past the timeout, out of memory, an error of the disk) says nothing of the file.
    static bool isDamage(int extendedCode);
    // Whether the write-ahead log beside `file` cannot be the file's own: the file is not in WAL
    // mode, or the record of the log's owner names another file. Such a log is never applied; it
    // is kept with the copy.
    static bool hasForeignLog(const QString& file);
    // Whether `key` is a key as the program writes them: UTF-8 text with no control character. A
    // key whose bytes were written over may stay in order and pass the file's check.
    static bool isKeyText(const QByteArray& key);

    // What the database file at `file` (with its log, when one lies beside it) holds: from a
    // scratch copy of the pair in the same folder. Nothing when not even a copy could be made. A log
    // that damages a file which reads sound without it is left out (unreadable().logLeftOut).
    static std::optional<DefaultsSalvage> read(const QString& file);

    // The rows read, by their key's bytes.
    const std::map<QByteArray, Row>& rows() const { return m_rows; }
    const DefaultsDatabase::Unreadable& unreadable() const { return m_unreadable; }
    // Not even the settings table is found: the file is not known to be the settings at all.
    bool readNothing() const { return m_readNothing; }

    // Keeps the damaged file at `path` (and its write-ahead log) beside it as
    // "<name>.damaged-<date>", before anything writes to it, and returns the copy's path. A damage
    // already kept is not copied again (the copy that holds it is returned); only the newest few
    // copies stay.
    std::optional<QString> keepCopy(const QString& path) const;

    // Writes the rows into a new file and puts it in the place of the (closed) damaged file at
    // `path`, removing the damaged file's log and index. False when it could not: the damaged file
    // is then left as it was.
    bool replaceFile(const QString& path) const;

    // A row as its leaf page holds it, read by hand: the key, the type and as much of the value as
    // its overflow chain gives before it breaks.
    struct LeafRow {
        QByteArray key;
        int type = 0;
        QByteArray value;
        bool whole = false;
    };
    // The readers of a damaged file's bytes, which may hold anything: the rows on its key-ordered
    // leaf pages but those of its free list; the key of cell `cell` of page `page` when that row
    // goes on to overflow pages; the pages its free list names.
    static QList<LeafRow> pageRows(const QByteArray& file);
    static std::optional<QByteArray> overflowingKey(const QByteArray& file, qint64 page, int cell);
    static QSet<qint64> freePages(const QByteArray& file);

private:
    static std::optional<DefaultsSalvage> readCopy(const QString& file, bool withLog);
    static void keepLogOwnerRecord(const QString& path, const QString& copy);
    // `pagesCounted`: the pages the file's header named before a cut, of which only some are there.
    static QList<LeafRow> leafRows(const QByteArray& bytes, const QSet<qint64>& free, qint64 pagesCounted);
    void carryLeafRows(const QList<LeafRow>& leaves);
    // Where rows may have been lost: the key ranges of the pages and cells of the table's tree
    // (rooted at `root`) that cannot be read or that the check names, bounded by the keys of the
    // pages above and beside them. One range of every key where the tree cannot be followed, or
    // where it does not give the rows read.
    QList<DefaultsDatabase::KeyRange> lostKeyRanges(const QByteArray& bytes, std::optional<qint64> root, const QSet<qint64>& free,
                                                    const QStringList& problems) const;

    std::map<QByteArray, Row> m_rows;
    DefaultsDatabase::Unreadable m_unreadable;
    bool m_readNothing = false;
    bool m_sound = false; // the check found nothing wrong with what was read
    // The file's pages with its log moved into them, all but the header (which a change of journal
    // mode alone rewrites): two files with the same pages are the same damage.
    QByteArray m_pages;
};

} // namespace orlentis
