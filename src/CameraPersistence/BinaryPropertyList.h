#pragma once

#include "NimbraCore/Date.h"
#include "NimbraCore/ErrorInfo.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QMap>
#include <QString>

#include <expected>
#include <variant>

namespace orlentis {

// The binary property-list format ("bplist00") for one flat dictionary whose keys are strings
// and whose values are strings, data or dates: what the snapshot files hold. Decoding takes
// untrusted bytes: every offset, count and size is checked against the buffer, and because
// values must be leaves there is no nesting and no reference cycle to follow.
class BinaryPropertyList {
public:
    using Value = std::variant<QString, QByteArray, nimbra::Date>;
    using Dictionary = QMap<QString, Value>;

    struct DecodeError {
        QString reason;
        QString message() const;
        nimbra::ErrorInfo errorInfo() const;
        bool operator==(const DecodeError&) const = default;
    };

    static QByteArray encode(const Dictionary& dictionary);
    static std::expected<Dictionary, DecodeError> decode(QByteArrayView bytes);
};

} // namespace orlentis
