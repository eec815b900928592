#include "OrlentisAccounts/DeviceDescription.h"

#include "NimbraCore/DeviceDescription.h"

namespace orlentis {

QString DeviceDescription::shortID() const
{
    nimbra::DeviceDescription description;
    description.id = id;
    return description.shortID();
}

} // namespace orlentis
