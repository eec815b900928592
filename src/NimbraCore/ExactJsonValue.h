#pragma once

#include "NimbraCore/Json.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nimbra::json {

// A JSON value that keeps every number as the decimal text it was read or written as, so
// integers beyond 2^53 (up to the unsigned 64-bit maximum) and doubles survive exactly. Qt's
// reader turns every number into a double; signed and peer-exchanged records read and write
// through this type instead.
class ExactJsonValue {
public:
    enum class Kind { null, boolean, number, string, array, object };
    enum class DuplicateKeys { refuse, lastWins };
    using Member = std::pair<QString, ExactJsonValue>;

    struct ReadOptions {
        // Values nested deeper than this are refused, so reading and writing stay within the
        // stack whatever a peer sends. The top-level value is at depth 0; more than
        // kDepthLimit is never allowed.
        int maximumDepth = 64;
        // A repeated member name makes a document mean different things to different readers.
        DuplicateKeys duplicateKeys = DuplicateKeys::refuse;
    };

    static constexpr int kDepthLimit = 512;

    struct WriteOptions {
        bool escapeSlashes = false; // "/" written as "\/"
    };

    ExactJsonValue() = default; // null
    static ExactJsonValue boolean(bool value);
    static ExactJsonValue string(QString text);
    static ExactJsonValue integer(std::int64_t value);
    static ExactJsonValue unsignedInteger(std::uint64_t value);
    // The fewest positional digits that read back as the same double: 1000 (never "1000.0" or
    // "1e3"), 0.5, -1.25. Nothing for NaN or infinity, which JSON cannot hold.
    static std::optional<ExactJsonValue> number(double value);
    static ExactJsonValue array(std::vector<ExactJsonValue> elements = {});
    static ExactJsonValue object();

    // Reads one JSON text (RFC 8259, a lone scalar allowed): UTF-8 only, no unpaired surrogate,
    // nothing after the value but white space.
    static Decoded<ExactJsonValue> read(QByteArrayView bytes, ReadOptions options);
    static Decoded<ExactJsonValue> read(QByteArrayView bytes) { return read(bytes, ReadOptions{}); }

    // Compact UTF-8: members sorted by the code points of their names, quotation mark and reverse
    // solidus escaped, \b \f \n \r \t, other controls as \u00xx in lower case, everything else as
    // its own bytes; numbers exactly as held.
    QByteArray write(WriteOptions options) const;
    QByteArray write() const { return write(WriteOptions{}); }
    void append(QByteArray& out, WriteOptions options) const;

    Kind kind() const { return m_kind; }
    bool isNull() const { return m_kind == Kind::null; }
    bool boolValue() const { return m_bool; }
    const QString& stringValue() const { return m_string; }
    const std::string& numberText() const { return m_number; }
    const std::vector<ExactJsonValue>& elements() const { return m_elements; }
    const std::vector<Member>& members() const { return m_members; }

    // The member of that name; nothing when absent or JSON null (null counts as absent).
    const ExactJsonValue* member(QStringView name) const;
    // Sets a member, replacing one of the same name.
    void insert(const QString& name, ExactJsonValue value);
    void append(ExactJsonValue element) { m_elements.push_back(std::move(element)); }

    // Numbers read as integers only when their text is an integer (no fraction or exponent)
    // within range; as a double when the text reads as a finite double.
    std::optional<std::uint64_t> toUInt64() const;
    std::optional<std::int64_t> toInt64() const;
    std::optional<double> toDouble() const;

    bool operator==(const ExactJsonValue&) const = default;

private:
    friend class ExactJsonReader;

    Kind m_kind = Kind::null;
    bool m_bool = false;
    QString m_string;
    std::string m_number;
    std::vector<ExactJsonValue> m_elements;
    std::vector<Member> m_members;
};

// Strict field readers over an object, as the readers of Json.h do for Qt's values: a JSON null
// counts as absent, a present value of the wrong type fails with the key as its path.
namespace exact {
Decoded<const ExactJsonValue*> required(const ExactJsonValue& object, QStringView key);
Decoded<QString> requiredString(const ExactJsonValue& object, QStringView key);
Decoded<std::optional<QString>> optionalString(const ExactJsonValue& object, QStringView key);
Decoded<bool> requiredBool(const ExactJsonValue& object, QStringView key);
Decoded<std::optional<bool>> optionalBool(const ExactJsonValue& object, QStringView key);
Decoded<std::uint64_t> requiredUInt64(const ExactJsonValue& object, QStringView key);
Decoded<std::int64_t> requiredInt64(const ExactJsonValue& object, QStringView key);
Decoded<std::optional<std::int64_t>> optionalInt64(const ExactJsonValue& object, QStringView key);
Decoded<double> requiredDouble(const ExactJsonValue& object, QStringView key);
Decoded<std::optional<double>> optionalDouble(const ExactJsonValue& object, QStringView key);
Decoded<const ExactJsonValue*> requiredObject(const ExactJsonValue& object, QStringView key);
Decoded<const ExactJsonValue*> optionalObject(const ExactJsonValue& object, QStringView key);
Decoded<const ExactJsonValue*> requiredArray(const ExactJsonValue& object, QStringView key);
Decoded<const ExactJsonValue*> optionalArray(const ExactJsonValue& object, QStringView key);
// Standard Base64 (RFC 4648 alphabet, "=" padding, length a multiple of four), nothing else.
Decoded<QByteArray> requiredBase64(const ExactJsonValue& object, QStringView key);
} // namespace exact

// Strict standard Base64: any character outside the alphabet, missing padding or a length that is
// not a multiple of four gives nothing (Qt's default decoder skips what it does not know).
std::optional<QByteArray> strictBase64Decoded(QByteArrayView text);

} // namespace nimbra::json
