#include "Models/ManagedFeatureGate.h"

#include "Support/TestEnvironment.h"
#include "TestJson.h"

#include <QThread>

#include <atomic>

using namespace orlentis;
using namespace orlentis::test;

namespace {

constexpr ManagedFeature kFeatures[] = {ManagedFeature::audio, ManagedFeature::ptz, ManagedFeature::capture,
                                        ManagedFeature::automation};

// The gate is process-wide: every test leaves it unmanaged again.
struct GateReset {
    ~GateReset() { ManagedFeatureGate::shared().apply(false, ManagedDevicePolicy::unrestricted()); }
};

} // namespace

TEST(ManagedDevicePolicy, PermitsAndStoredForm)
{
    for (const ManagedFeature feature : kFeatures) {
        EXPECT_TRUE(ManagedDevicePolicy::unrestricted().permits(feature));
        EXPECT_FALSE(ManagedDevicePolicy::managedDefault().permits(feature));
    }
    const ManagedDevicePolicy ptzOnly{false, true, false, false, false};
    EXPECT_EQ(written(ptzOnly.toJson()),
              QByteArray(R"({"audioEnabled":false,"automationEnabled":false,"captureEnabled":false,"crashReportsEnabled":false,"ptzEnabled":true})"));
    EXPECT_EQ(decoded<ManagedDevicePolicy>(
                  R"({"audioEnabled":false,"automationEnabled":false,"captureEnabled":false,"crashReportsEnabled":false,"ptzEnabled":true,"x":1})"),
              ptzOnly);
    EXPECT_FALSE(decodes<ManagedDevicePolicy>(R"({"audioEnabled":true,"automationEnabled":true,"captureEnabled":true,"ptzEnabled":true})"));
    EXPECT_FALSE(decodes<ManagedDevicePolicy>(
        R"({"audioEnabled":1,"automationEnabled":true,"captureEnabled":true,"crashReportsEnabled":true,"ptzEnabled":true})"));
}

TEST(ManagedFeatureGate, AppliesManagedStatesOnly)
{
    GateReset reset;
    ManagedFeatureGate& gate = ManagedFeatureGate::shared();
    EXPECT_EQ(&gate, &ManagedFeatureGate::shared());
    EXPECT_FALSE(gate.isManaged());
    EXPECT_TRUE(gate.crashReportsEnabled());
    for (const ManagedFeature feature : kFeatures)
        EXPECT_TRUE(gate.permits(feature));

    gate.apply(true, ManagedDevicePolicy::managedDefault());
    EXPECT_TRUE(gate.isManaged());
    EXPECT_FALSE(gate.crashReportsEnabled());
    for (const ManagedFeature feature : kFeatures)
        EXPECT_FALSE(gate.permits(feature));

    gate.apply(true, ManagedDevicePolicy{false, true, false, false, false});
    for (const ManagedFeature feature : kFeatures)
        EXPECT_EQ(gate.permits(feature), feature == ManagedFeature::ptz);

    gate.apply(false, ManagedDevicePolicy::managedDefault());
    EXPECT_FALSE(gate.isManaged());
    EXPECT_TRUE(gate.crashReportsEnabled());
    for (const ManagedFeature feature : kFeatures)
        EXPECT_TRUE(gate.permits(feature));
}

TEST(ManagedFeatureGate, ChangeIsPostedByTheCallerAndReachesOtherThreads)
{
    GateReset reset;
    ManagedFeatureGate& gate = ManagedFeatureGate::shared();
    int posted = 0;
    const auto connection = QObject::connect(&gate, &ManagedFeatureGate::policyDidChange, [&] { ++posted; });
    gate.apply(true, ManagedDevicePolicy::managedDefault());
    EXPECT_EQ(posted, 0);

    QThread worker;
    worker.start();
    QObject receiver;
    receiver.moveToThread(&worker);
    std::atomic<bool> sawManaged = false;
    QObject::connect(&gate, &ManagedFeatureGate::policyDidChange, &receiver,
                     [&] { sawManaged = ManagedFeatureGate::shared().isManaged(); });
    gate.postPolicyDidChange();
    EXPECT_EQ(posted, 1);
    QObject::disconnect(connection);
    EXPECT_TRUE(orlentis::test::waitUntil([&] { return sawManaged.load(); }));
    worker.quit();
    worker.wait();
    EXPECT_EQ(QByteArray(ManagedFeatureGate::kPolicyDidChangeName), QByteArray("Orlentis.managedFeaturePolicyDidChange"));
}
