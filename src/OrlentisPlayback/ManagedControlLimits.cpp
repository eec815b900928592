#include "OrlentisPlayback/ManagedControlLimits.h"

#include "CameraPersistence/ManagedSpaceWriteLock.h"
#include "Models/ManagedFeatureGate.h"

#include <QStringList>

namespace orlentis {

ManagedControlLimits ManagedControlLimits::current(const std::optional<SpaceID>& space)
{
    const ManagedFeatureGate& gate = ManagedFeatureGate::shared();
    ManagedControlLimits limits;
    if (!gate.permits(ManagedFeature::audio))
        limits.audio = QStringLiteral("This computer's organization turned audio off.");
    if (!gate.permits(ManagedFeature::capture))
        limits.capture = QStringLiteral("This computer's organization turned snapshots and recordings off.");
    if (space && !ManagedSpaceWriteLock::allowsSharedWrite(*space))
        limits.orientation =
            QStringLiteral("This computer's organization manages its cameras, so their orientation is set there.");
    return limits;
}

std::optional<QString> ManagedControlLimits::groupLayout(const std::optional<SpaceID>& space)
{
    if (!space || ManagedSpaceWriteLock::allowsSharedWrite(*space))
        return std::nullopt;
    return QStringLiteral("This computer's organization manages this group, so its layout is set there.");
}

QString ManagedControlLimits::note() const
{
    QStringList sentences;
    for (const auto* sentence : {&audio, &capture, &orientation}) {
        if (*sentence)
            sentences.append(**sentence);
    }
    return sentences.join(u' ');
}

} // namespace orlentis
