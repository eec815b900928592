#include "CameraPersistence/DamagedJsonArray.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <utility>

namespace orlentis {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

qsizetype skipSpace(const QByteArray& bytes, qsizetype at)
{
    while (at < bytes.size() && isSpace(bytes[at]))
        ++at;
    return at;
}

// Where the JSON value that starts at `at` ends (one past it), judged by brackets and quotes
// alone; -1 when the text ends first.
qsizetype valueEnd(const QByteArray& bytes, qsizetype at)
{
    if (at >= bytes.size())
        return -1;
    const char first = bytes[at];
    if (first != '{' && first != '[' && first != '"') {
        while (at < bytes.size() && bytes[at] != ',' && bytes[at] != ']' && bytes[at] != '}' && !isSpace(bytes[at]))
            ++at;
        return at;
    }
    int depth = 0;
    bool inString = false;
    for (; at < bytes.size(); ++at) {
        const char c = bytes[at];
        if (inString) {
            if (c == '\\')
                ++at;
            else if (c == '"') {
                inString = false;
                if (depth == 0)
                    return at + 1;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (--depth == 0)
                return at + 1;
        }
    }
    return -1;
}

// The first key of an object's compact text ({"name":...}); empty for anything else.
QByteArray firstKey(const QByteArray& text)
{
    if (!text.startsWith("{\""))
        return {};
    const qsizetype end = text.indexOf('"', 2);
    return end < 0 ? QByteArray() : text.mid(2, end - 2);
}

// Whether the value at `at` stands in the list itself and not inside one of its elements: the
// values from it on, comma by comma, end where the list does, and never at a member's name (a
// colon after it) or at the end of an object or list around it. Damaged text ahead ends the walk
// on no such evidence.
bool atTopLevel(const QByteArray& bytes, qsizetype at, qsizetype last)
{
    for (;;) {
        at = skipSpace(bytes, at);
        const qsizetype end = valueEnd(bytes, at);
        if (end <= at)
            return true;
        const qsizetype next = skipSpace(bytes, end);
        if (next >= bytes.size())
            return true;
        const char c = bytes[next];
        if (c == ',') {
            at = next + 1;
            continue;
        }
        if (c == ']' || c == '}')
            return next == last;
        return c != ':';
    }
}

// One value whose text runs from `at` to `end`, when it is whole JSON.
std::optional<QJsonValue> parsedValue(const QByteArray& bytes, qsizetype at, qsizetype end)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson("[" + bytes.mid(at, end - at) + "]", &error);
    if (error.error != QJsonParseError::NoError || document.array().size() != 1)
        return std::nullopt;
    return document.array().first();
}

// The name of the member whose text starts at `at` ("name":), and where its value starts.
std::optional<std::pair<QString, qsizetype>> memberName(const QByteArray& bytes, qsizetype at)
{
    if (at >= bytes.size() || bytes[at] != '"')
        return std::nullopt;
    const qsizetype end = valueEnd(bytes, at);
    const qsizetype colon = end > at ? skipSpace(bytes, end) : -1;
    if (colon < 0 || colon >= bytes.size() || bytes[colon] != ':')
        return std::nullopt;
    const auto name = parsedValue(bytes, at, end);
    if (!name || !name->isString())
        return std::nullopt;
    return std::pair(name->toString(), skipSpace(bytes, colon + 1));
}

// Whether the members from `at` on, whole and comma by comma, end where the object does: one that
// ends at the close of an object around it is a member of an element, not of this object, and
// damaged text ahead leaves it unknown, as does a member of a damaged element.
bool membersReachEnd(const QByteArray& bytes, qsizetype at, qsizetype last)
{
    for (;;) {
        at = skipSpace(bytes, at);
        const auto member = memberName(bytes, at);
        if (!member)
            return false;
        const qsizetype end = valueEnd(bytes, member->second);
        if (end <= member->second || !parsedValue(bytes, member->second, end))
            return false;
        const qsizetype next = skipSpace(bytes, end);
        if (next < bytes.size() && bytes[next] == ',') {
            at = next + 1;
            continue;
        }
        return next == last;
    }
}

// Where the member after damaged text at `from` begins (one past the comma before it); `last` when
// none does.
qsizetype nextMember(const QByteArray& bytes, qsizetype from, qsizetype last)
{
    for (qsizetype comma = bytes.indexOf(',', from); comma >= 0 && comma < last; comma = bytes.indexOf(',', comma + 1)) {
        const qsizetype at = skipSpace(bytes, comma + 1);
        if (memberName(bytes, at) && membersReachEnd(bytes, at, last))
            return comma + 1;
    }
    return last;
}

// The damaged gaps of the elements of `list` that `keep` keeps: an element left out is damage at its
// place, as the damaged stretches are.
QList<bool> gapsOfKept(const DamagedJsonArray& list, const QList<bool>& keep)
{
    QList<bool> gaps;
    bool damage = false;
    qsizetype stretches = 0;
    for (qsizetype index = 0; index < list.elements.size(); ++index) {
        damage = damage || list.stretchesBefore.value(index) > stretches;
        stretches = list.stretchesBefore.value(index);
        if (!keep.value(index, true)) {
            damage = true;
            continue;
        }
        gaps.append(damage);
        damage = false;
    }
    gaps.append(damage || !list.reachedEnd || list.damagedStretches > stretches);
    return gaps;
}

} // namespace

QList<bool> DamagedJsonArray::damagedGaps() const
{
    return gapsOfKept(*this, {});
}

std::optional<DamagedJsonArray::Object> DamagedJsonArray::readObject(const QByteArray& bytes)
{
    qsizetype at = skipSpace(bytes, 0);
    qsizetype last = bytes.size();
    while (last > 0 && isSpace(bytes[last - 1]))
        --last;
    --last;
    if (at >= bytes.size() || bytes[at] != '{' || last <= at || bytes[last] != '}')
        return std::nullopt;
    Object object;
    ++at;
    while (at < last) {
        at = skipSpace(bytes, at);
        if (at >= last)
            break;
        const auto member = memberName(bytes, at);
        if (member) {
            const qsizetype start = member->second;
            const qsizetype end = valueEnd(bytes, start);
            const qsizetype next = end > start ? skipSpace(bytes, end) : -1;
            if (next > 0 && next < bytes.size() && (bytes[next] == ',' || next == last)) {
                if (const auto value = parsedValue(bytes, start, end)) {
                    object.members.insert(member->first, *value);
                    object.kept += value->isArray() ? value->toArray().size() : 0;
                    at = next + 1;
                    continue;
                }
            }
        }
        // Damaged text: the member it is in goes on to where the next member of this object begins.
        const qsizetype following = nextMember(bytes, at + 1, last);
        if (member && member->second < following && bytes[member->second] == '[') {
            const qsizetype start = member->second;
            qsizetype end = following == last ? last : following - 1; // the comma before the next member
            if (const auto list = read(bytes.mid(start, end - start))) {
                QJsonArray kept;
                QList<bool> keep;
                const bool records = !list->elements.isEmpty() && list->elements.first().isObject();
                if (records) {
                    for (const QJsonValue& element : list->elements)
                        kept.append(element);
                } else {
                    // Plain values may be a map stored flat (each key, then its value): only those
                    // whose place in a pair is known are kept, counted from the list's start up to
                    // the first damage and from its end back to the last.
                    QList<qsizetype> head;
                    QList<qsizetype> tail;
                    for (qsizetype index = 0; index < list->elements.size(); ++index) {
                        if (list->stretchesBefore[index] == 0)
                            head.append(index);
                        else if (list->stretchesBefore[index] == list->damagedStretches && list->reachedEnd)
                            tail.append(index);
                    }
                    if (head.size() % 2 != 0)
                        head.removeLast();
                    if (tail.size() % 2 != 0)
                        tail.removeFirst();
                    keep = QList<bool>(list->elements.size(), false);
                    for (const qsizetype index : head + tail) {
                        kept.append(list->elements[index]);
                        keep[index] = true;
                    }
                }
                object.members.insert(member->first, kept);
                object.damagedMembers.append(member->first);
                object.gaps.insert(member->first, gapsOfKept(*list, keep));
                object.kept += kept.size();
            }
        }
        object.damaged = true;
        at = following;
    }
    if (!object.damaged)
        return std::nullopt;
    return object;
}

std::optional<DamagedJsonArray> DamagedJsonArray::read(const QByteArray& bytes)
{
    qsizetype at = skipSpace(bytes, 0);
    // Bytes written over at the list's very start: its elements are looked for after them.
    const bool startDamaged = at >= bytes.size() || bytes[at] != '[';
    const qsizetype last = [&] {
        qsizetype end = bytes.size();
        while (end > 0 && isSpace(bytes[end - 1]))
            --end;
        return end - 1;
    }();
    DamagedJsonArray array;
    // The elements an object list is made of begin with one of a few keys (the encoder sorts them):
    // after a damaged stretch, an object that begins otherwise is most likely one nested in the
    // damaged element, not an element.
    QSet<QByteArray> firstKeys;
    std::optional<QJsonValue::Type> kind;
    bool afterDamage = false;
    if (!startDamaged)
        ++at;
    while (at < bytes.size()) {
        at = skipSpace(bytes, at);
        if (at >= bytes.size() || (at == last && bytes[at] == ']'))
            break;
        const qsizetype end = valueEnd(bytes, at);
        std::optional<QJsonValue> element;
        qsizetype next = -1;
        if (end > at) {
            const QByteArray text = bytes.mid(at, end - at);
            next = skipSpace(bytes, end);
            // An element is followed by a comma or by the array's own end.
            const bool placed = next < bytes.size() && (bytes[next] == ',' || (bytes[next] == ']' && next == last));
            QJsonParseError error{};
            const QJsonDocument document = placed ? QJsonDocument::fromJson("[" + text + "]", &error) : QJsonDocument();
            if (placed && error.error == QJsonParseError::NoError && document.array().size() == 1) {
                const QJsonValue value = document.array().first();
                // After damaged text, an element of a list nested in a damaged element is no
                // element of this list, such as an entry of a group whose own start is lost.
                const bool fits = !afterDamage
                    || ((!kind || value.type() == *kind)
                        && (value.type() != QJsonValue::Object || firstKeys.isEmpty() || firstKeys.contains(firstKey(text)))
                        && atTopLevel(bytes, at, last));
                if (fits) {
                    element = value;
                    array.elements.append(value);
                    array.texts.append(text);
                    array.stretchesBefore.append(array.damagedStretches);
                    if (!kind)
                        kind = value.type();
                    if (value.type() == QJsonValue::Object)
                        firstKeys.insert(firstKey(text));
                }
            }
        }
        if (element) {
            afterDamage = false;
            if (bytes[next] == ']') {
                array.reachedEnd = true;
                break;
            }
            at = next + 1;
            continue;
        }
        // Damaged text: go on after the next comma, where another element may begin.
        if (!afterDamage)
            ++array.damagedStretches;
        afterDamage = true;
        const qsizetype comma = bytes.indexOf(',', at + 1);
        if (comma < 0)
            break;
        at = comma + 1;
    }
    // Damaged from its start with not one element found: nothing shows it is a list at all.
    if (startDamaged && array.elements.isEmpty())
        return std::nullopt;
    return array;
}

} // namespace orlentis
