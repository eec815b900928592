#include "CameraRTSP/RtspSessionHeader.h"

#include "CameraRTSP/RtspTextSplit.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace orlentis {

namespace {

// A C-locale floating-point number spanning the whole text (std::from_chars: no locale, no
// leading blanks).
std::optional<double> parseNumber(QStringView text)
{
    if (text.startsWith(u'+'))
        text = text.sliced(1);
    const QByteArray bytes = text.toLatin1();
    if (bytes.isEmpty() || bytes.startsWith('+'))
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(bytes.data(), bytes.data() + bytes.size(), value);
    if (error != std::errc() || end != bytes.data() + bytes.size())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<RtspSessionHeader> RtspSessionHeader::parse(const std::optional<QString>& value)
{
    if (!value)
        return std::nullopt;
    const auto pieces = QStringView(*value).split(u';');
    RtspSessionHeader header{pieces.first().trimmed().toString(), std::nullopt};
    if (header.identifier.isEmpty())
        return std::nullopt;
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        const auto parts = splitOmittingEmpty(pieces[i].trimmed(), u'=', 1);
        if (parts.size() != 2 || parts[0].trimmed().compare(u"timeout", Qt::CaseInsensitive) != 0)
            continue;
        const auto number = parseNumber(parts[1].trimmed());
        if (!number || std::isnan(*number) || *number < 1)
            continue;
        // Beyond the integer range any timeout means the longest keep-alive interval anyway.
        header.timeoutSeconds = *number >= std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                                           : static_cast<int>(*number);
    }
    return header;
}

} // namespace orlentis
