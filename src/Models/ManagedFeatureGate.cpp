#include "Models/ManagedFeatureGate.h"

#include "NimbraCore/ProcessWide.h"

namespace orlentis {

ManagedFeatureGate& ManagedFeatureGate::shared()
{
    // Not parented and never deleted: readers on background threads may outlive QCoreApplication.
    static auto* const gate = new nimbra::ProcessWide<ManagedFeatureGate>(
        [] { return nimbra::neverDeleted(new ManagedFeatureGate()); });
    return **gate;
}

void ManagedFeatureGate::apply(bool managed, const ManagedDevicePolicy& policy)
{
    const std::lock_guard lock(m_lock);
    m_managed = managed;
    m_policy = managed ? policy : ManagedDevicePolicy::unrestricted();
}

bool ManagedFeatureGate::permits(ManagedFeature feature) const
{
    const std::lock_guard lock(m_lock);
    return !m_managed || m_policy.permits(feature);
}

bool ManagedFeatureGate::isManaged() const
{
    const std::lock_guard lock(m_lock);
    return m_managed;
}

bool ManagedFeatureGate::crashReportsEnabled() const
{
    const std::lock_guard lock(m_lock);
    return !m_managed || m_policy.crashReportsEnabled;
}

void ManagedFeatureGate::postPolicyDidChange()
{
    Q_EMIT policyDidChange();
}

} // namespace orlentis
