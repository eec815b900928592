#include "OrlentisAccounts/DeviceName.h"

#include "CameraSupport/TypedName.h"

#include "NimbraCore/UnicodeText.h"

namespace orlentis::DeviceName {
namespace {

bool isTrimmed(char16_t c)
{
    return (c >= 0x0009 && c <= 0x000D) || c == 0x0020 || c == 0x00A0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A)
        || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// The rule of every name a person types: C1 controls, bidirectional overrides and the line and
// paragraph separators are refused here as in a camera's name.
bool hasControlCharacter(QStringView name)
{
    return TypedName::hasRefusedCharacter(name);
}

} // namespace

QString trimmed(QStringView name)
{
    qsizetype begin = 0;
    qsizetype end = name.size();
    while (begin < end && isTrimmed(name[begin].unicode()))
        ++begin;
    while (end > begin && isTrimmed(name[end - 1].unicode()))
        --end;
    return name.sliced(begin, end - begin).toString();
}

QString truncate(QStringView name)
{
    if (hasControlCharacter(name))
        return {};
    return trimmed(TypedName::prefix(trimmed(name), limit));
}

std::optional<QString> validationMessage(QStringView name)
{
    if (hasControlCharacter(name))
        return QStringLiteral("Remove tabs, line breaks, and other control characters.");
    const QString clean = trimmed(name);
    if (clean.isEmpty())
        return QStringLiteral("Enter a device name.");
    if (TypedName::length(clean) > limit)
        return QStringLiteral("This name is too long. Shorten it to continue.");
    return std::nullopt;
}

} // namespace orlentis::DeviceName
