#pragma once

#include "Models/ManagedDevicePolicy.h"

#include <QObject>

#include <mutex>

namespace orlentis {

// The process-wide switch of audio, PTZ, capture, automation and crash reports under a managed
// deployment; it permits everything while the device is not managed. Read from any thread; every
// read and the whole of apply() run under the gate's own lock, and nothing is called under it.
//
// Only the managed deployment changes the gate. It posts policyDidChange() itself after each
// apply(); the gate never emits it, so observers never run under the lock or inside apply().
class ManagedFeatureGate : public QObject {
    Q_OBJECT

public:
    // The name observers know the change notification by.
    static constexpr const char* kPolicyDidChangeName = "Orlentis.managedFeaturePolicyDidChange";

    // The single instance, created on first use (thread-safe) and kept for the life of the process.
    static ManagedFeatureGate& shared();

    // An unmanaged state ignores `policy` and permits everything.
    void apply(bool managed, const ManagedDevicePolicy& policy);
    bool permits(ManagedFeature feature) const;
    bool isManaged() const;
    bool crashReportsEnabled() const;

    // Emits policyDidChange(); call after apply().
    void postPolicyDidChange();

Q_SIGNALS:
    void policyDidChange();

private:
    ManagedFeatureGate() = default;

    mutable std::mutex m_lock;
    bool m_managed = false;
    ManagedDevicePolicy m_policy = ManagedDevicePolicy::unrestricted();
};

} // namespace orlentis
