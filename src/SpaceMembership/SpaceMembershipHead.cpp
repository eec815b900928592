#include "SpaceMembership/SpaceMembershipHead.h"

#include "NimbraCore/UnicodeText.h"

#include <QStringList>

#include <algorithm>

namespace orlentis {

SpaceMembershipHead::SpaceMembershipHead(QStringView text)
    : rawValue(nimbra::lowercasedText(nimbra::trimmedText(text)))
{
}

std::strong_ordering SpaceMembershipHead::operator<=>(const SpaceMembershipHead& other) const
{
    return nimbra::compareCodePoints(rawValue, other.rawValue);
}

std::vector<SpaceMembershipHead> SpaceMembershipHead::normalized(std::vector<SpaceMembershipHead> heads)
{
    std::sort(heads.begin(), heads.end());
    heads.erase(std::unique(heads.begin(), heads.end()), heads.end());
    return heads;
}

QString SpaceMembershipHead::listText(const std::vector<SpaceMembershipHead>& heads)
{
    QStringList texts;
    for (const SpaceMembershipHead& head : heads)
        texts.append(head.rawValue);
    return u'[' + texts.join(QStringLiteral(", ")) + u']';
}

} // namespace orlentis
