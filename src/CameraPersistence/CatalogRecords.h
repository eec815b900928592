#pragma once

#include "NimbraCore/Date.h"

#include <QList>

#include <algorithm>
#include <utility>

namespace orlentis {

// List edits the catalogs share; the records are the Models' value types.
namespace catalogRecords {

// Oldest first; records created together keep their stored order.
template <typename Record>
void sortByCreation(QList<Record>& records)
{
    std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) { return a.createdAt < b.createdAt; });
}

// Puts the record in place of the one with its identifier, or appends it. True when appended.
template <typename Record>
bool replaceOrAppend(QList<Record>& records, const Record& record)
{
    const auto existing = std::find_if(records.begin(), records.end(), [&](const Record& stored) { return stored.id == record.id; });
    if (existing == records.end()) {
        records.append(record);
        return true;
    }
    *existing = record;
    return false;
}

enum class Merge { unchanged, updated, added };

// Merges a record into the list by the record type's own `matches`: a match keeps its identifier
// and creation time and is stamped `now` only when something else changed; a new record is
// appended, stamped `now`. Gives what happened and the record as the list now holds it.
template <typename Record>
std::pair<Merge, Record> mergeMatching(QList<Record>& records, const Record& record, nimbra::Date now)
{
    Record merged = record;
    const auto stored = std::find_if(records.begin(), records.end(), [&](const Record& candidate) { return candidate.matches(record); });
    if (stored == records.end()) {
        merged.updatedAt = now;
        records.append(merged);
        return {Merge::added, merged};
    }
    merged.id = stored->id;
    merged.createdAt = stored->createdAt;
    merged.updatedAt = stored->updatedAt;
    if (merged == *stored)
        return {Merge::unchanged, merged};
    merged.updatedAt = now;
    *stored = merged;
    return {Merge::updated, merged};
}

} // namespace catalogRecords

} // namespace orlentis
