#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

struct sqlite3;

namespace orlentis {

// Which defaults file the write-ahead log beside it belongs to. Nothing in a log names its
// database, and SQLite applies any log that is whole in itself, so the file holds an identity of
// its own, renewed each time its log is emptied into it, and a record beside it
// ("<name>-log-owner") names the identities the present log may continue and, once that log has
// begun, the salts of its header. A log beside a file whose identity the record does not name (a
// backup put back while the log of the file it replaced stayed), or a log the record does not name
// beside a file it does, is another's.
class DefaultsLogOwner {
public:
    explicit DefaultsLogOwner(QString file);

    static QString recordPath(const QString& file);
    // Whether the non-empty log beside `file` is, by the record beside it, another file's. False
    // without a record, without a log, or when the file's own identity cannot be read: no log is
    // left out on no evidence. Reads the file alone, never its log.
    static bool disowns(const QString& file);

    // Moves the log into the file, gives the file a new identity (moved into the file too) and
    // records it as the owner of the next log. `db` is the file's only writer, in WAL mode. False
    // when the log could not be emptied or the record not written; a record that could not be
    // kept true is removed.
    bool renew(sqlite3* db);
    // After a commit on `db`: records the salts of a log begun since the record was last written.
    void noteCommit(sqlite3* db);
    // After a checkpoint that emptied the log: the next commit begins a log of new salts.
    void noteLogEmptied();

private:
    struct Record {
        QList<QByteArray> identities; // an empty identity: a file of no identity yet
        QByteArray salts;             // empty until the log has begun
    };
    static std::optional<Record> readRecord(const QString& file);
    static QByteArray logSalts(const QString& file);
    bool write(const Record& record);

    QString m_file;
    std::optional<Record> m_record; // what the record beside the file says, once written by this run
};

} // namespace orlentis
