#include "NimbraCore/VersionNumber.h"

#include "NimbraCore/UnicodeText.h"

#include <QList>

namespace nimbra {

namespace {

// At most 9 digits, so every piece fits in 32 bits.
constexpr qsizetype kMaxDigits = 9;

std::optional<VersionNumber::Components> trimmedComponents(const std::optional<QString>& reference)
{
    return VersionNumber::components(trimmedText(reference.value_or(QString())));
}

bool isBlank(const std::optional<QString>& reference)
{
    return !reference || isBlankText(*reference);
}

} // namespace

std::optional<VersionNumber::Components> VersionNumber::components(QStringView text)
{
    const auto pieces = text.split(u'.', Qt::KeepEmptyParts);
    if (pieces.size() > 3)
        return std::nullopt;
    Components result{0, 0, 0};
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QStringView piece = pieces[i];
        if (piece.isEmpty() || piece.size() > kMaxDigits)
            return std::nullopt;
        std::int32_t value = 0;
        for (const QChar ch : piece) {
            if (ch < u'0' || ch > u'9')
                return std::nullopt;
            value = value * 10 + (ch.unicode() - u'0');
        }
        result[static_cast<size_t>(i)] = value;
    }
    return result;
}

std::optional<bool> VersionNumber::isPrerelease(QStringView version, const std::optional<QString>& production)
{
    const auto running = components(version);
    if (!running)
        return std::nullopt;
    if (isBlank(production))
        return true;
    const auto released = trimmedComponents(production);
    if (!released)
        return std::nullopt;
    return *running > *released;
}

std::optional<bool> VersionNumber::isDeprecated(QStringView version, const std::optional<QString>& minimum)
{
    const auto running = components(version);
    if (!running)
        return std::nullopt;
    if (isBlank(minimum))
        return false;
    const auto oldest = trimmedComponents(minimum);
    if (!oldest)
        return std::nullopt;
    return *running < *oldest;
}

} // namespace nimbra
