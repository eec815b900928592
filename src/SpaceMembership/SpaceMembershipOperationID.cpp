#include "SpaceMembership/SpaceMembershipOperationID.h"

#include "NimbraCore/UnicodeText.h"

#include <QUuid>

namespace orlentis {

SpaceMembershipOperationID::SpaceMembershipOperationID(QStringView text)
    : rawValue(nimbra::lowercasedText(nimbra::trimmedText(text)))
{
}

SpaceMembershipOperationID SpaceMembershipOperationID::make()
{
    // QUuid draws version 4 identifiers from the system's cryptographic generator.
    return SpaceMembershipOperationID(QUuid::createUuid().toString(QUuid::WithoutBraces));
}

} // namespace orlentis
