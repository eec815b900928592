#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orlentis {

// A JSON document read for comparison: numbers kept as canonical decimal text, null members
// dropped, and one canonical byte form for every value that means the same.
class CanonicalValue {
public:
    enum class Kind { boolean, number, string, array, object, null };

    // One normalization step on the value at a "."-separated path ("*" = every array element).
    struct Operation {
        enum class Kind { remove, unordered, unorderedPairs };
        Kind kind = Kind::remove;
        QString path;
        static Operation remove(const QString& path) { return {Kind::remove, path}; }
        static Operation unordered(const QString& path) { return {Kind::unordered, path}; }
        static Operation unorderedPairs(const QString& path) { return {Kind::unorderedPairs, path}; }
    };

    // Nesting deeper than this is refused as not JSON, so reading, normalizing and writing
    // stay within the stack whatever a peer sends.
    static constexpr int maximumDepth = 256;

    CanonicalValue() = default; // null
    static CanonicalValue boolean(bool value);
    static CanonicalValue number(std::string text);
    static CanonicalValue string(std::string utf8);

    // Reads one JSON text (a lone scalar allowed); nothing when the bytes are not JSON.
    static std::optional<CanonicalValue> read(QByteArrayView bytes);

    Kind kind() const { return m_kind; }
    const std::string& text() const { return m_text; } // number text or string UTF-8
    const std::vector<CanonicalValue>& elements() const { return m_elements; }
    const std::map<std::string, CanonicalValue>& members() const { return m_members; }

    void apply(const Operation& operation);
    bool isEmpty() const;
    void append(QByteArray& out) const;
    QByteArray canonicalJson() const;

    bool operator==(const CanonicalValue&) const = default;

private:
    friend class CanonicalJsonReader;
    template <typename Visit>
    void forEachTarget(const std::vector<QString>& components, size_t from, Visit&& visit);

    Kind m_kind = Kind::null;
    bool m_bool = false;
    std::string m_text;
    std::vector<CanonicalValue> m_elements;
    std::map<std::string, CanonicalValue> m_members; // std::string orders by unsigned bytes
};

} // namespace orlentis
