#include "CameraPersistence/DamagedJsonArray.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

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

} // namespace

std::optional<DamagedJsonArray> DamagedJsonArray::read(const QByteArray& bytes)
{
    qsizetype at = skipSpace(bytes, 0);
    if (at >= bytes.size() || bytes[at] != '[')
        return std::nullopt;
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
                const bool fits = !afterDamage
                    || ((!kind || value.type() == *kind)
                        && (value.type() != QJsonValue::Object || firstKeys.isEmpty() || firstKeys.contains(firstKey(text))));
                if (fits) {
                    element = value;
                    array.elements.append(value);
                    array.texts.append(text);
                    if (!kind)
                        kind = value.type();
                    if (value.type() == QJsonValue::Object)
                        firstKeys.insert(firstKey(text));
                }
            }
        }
        if (element) {
            afterDamage = false;
            if (bytes[next] == ']')
                break;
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
    return array;
}

QByteArray DamagedJsonArray::joined() const
{
    QByteArray bytes = "[";
    for (qsizetype index = 0; index < texts.size(); ++index) {
        if (index > 0)
            bytes += ',';
        bytes += texts[index];
    }
    return bytes + "]";
}

} // namespace orlentis
