#include "CameraRTSP/RtspResponse.h"

#include "LiveStreaming/DecimalText.h"

namespace orlentis {

std::optional<QString> lastHeaderValue(const QList<RtspHeader>& lines, QStringView name)
{
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        if (it->name.compare(name, Qt::CaseInsensitive) == 0)
            return it->value;
    }
    return std::nullopt;
}

QStringList headerValues(const QList<RtspHeader>& lines, QStringView name)
{
    QStringList values;
    for (const RtspHeader& line : lines) {
        if (line.name.compare(name, Qt::CaseInsensitive) == 0)
            values << line.value;
    }
    return values;
}

std::optional<std::int64_t> cSeqValue(const QList<RtspHeader>& lines)
{
    const auto value = lastHeaderValue(lines, u"CSeq");
    if (!value)
        return std::nullopt;
    return parseDecimal(value->trimmed());
}

std::optional<QString> RtspResponse::header(QStringView name) const
{
    return lastHeaderValue(headerLines, name);
}

QStringList RtspResponse::headerValues(QStringView name) const
{
    return orlentis::headerValues(headerLines, name);
}

std::optional<std::int64_t> RtspResponse::cSeq() const
{
    return cSeqValue(headerLines);
}

} // namespace orlentis
