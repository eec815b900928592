#pragma once

#include "Platform/DefaultsDatabase.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include <expected>
#include <functional>
#include <optional>

struct sqlite3;

namespace orlentis {

// The last copy of the defaults file that a launch found sound, with every value in it readable:
// "<name>.last-good" beside the file, 0600, replaced only by a later sound one.
//
// It, and not the reader of damaged pages (DefaultsSalvage), is the first answer to damage: that
// reader guesses at bytes never meant to be read, and every layout of a file (a list's first record,
// a root page, a file cut short) is one more way for a guess to go wrong, whereas a copy checked
// whole gives back every record the damaged file cannot give. What it cannot give back is only what
// changed since it was taken, and that can be said truly. The reader serves where no copy reaches.
class DefaultsLastGoodCopy {
public:
    // Whether a stored value reads as what was written (the caller knows its encoding).
    using ValueCheck = std::function<bool(const QString& key, const DefaultsDatabase::Value& value)>;

    static QString pathFor(const QString& file);

    // Copies the file open on `db` (its connection, held by the caller so that no write comes
    // between) into a new file beside it, checks the copy whole and every value in it by
    // `valueSound`, and puts it in place of the last copy (synced, renamed, its folder synced). The
    // last copy stays when anything fails; the error is a sentence.
    static std::expected<void, QString> write(sqlite3* db, const QString& file, const ValueCheck& valueSound);

    // The copy beside `file`, when there is one that reads sound.
    static std::optional<DefaultsLastGoodCopy> read(const QString& file);

    // When the copy was taken.
    const QDateTime& taken() const { return m_taken; }
    const QMap<QString, DefaultsDatabase::Value>& values() const { return m_values; }
    std::optional<DefaultsDatabase::Value> value(const QString& key) const;

    // Puts into the mended file open on `db` every row of the copy that it lacks and that the damage
    // may have cost (`unreadable`: a row named unreadable, or one in a range of lost rows). A row of
    // the copy outside them was removed since the copy was taken, and stays removed. Returns the
    // keys put, sorted; none when the rows could not be written.
    QStringList restoreMissing(sqlite3* db, const DefaultsDatabase::Unreadable& unreadable) const;

private:
    QDateTime m_taken;
    QMap<QString, DefaultsDatabase::Value> m_values;
};

} // namespace orlentis
