#include "CameraPersistence/CanonicalValue.h"
#include "CameraPersistence/SpaceConfigurationFingerprint.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace orlentis;

namespace {

// Keys whose values the fingerprint normalizes before it compares them.
const char* const kKeys[] = {"camera.records.v1",        "camera.groups.v1",   "unifi.protect.systems.v1",
                             "rhombus.organizations.v1", "library.folders.v1", "automation.config.v1",
                             "unknown.v1"};

} // namespace

// A stored value from another device, read for comparison: its canonical form must read back
// as the same value and write the same bytes again.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (auto value = CanonicalValue::read(bytes)) {
        const QByteArray canonical = value->canonicalJson();
        const auto again = CanonicalValue::read(canonical);
        if (!again || again->canonicalJson() != canonical)
            std::abort();
        value->apply(CanonicalValue::Operation::unordered(QStringLiteral("*")));
        value->apply(CanonicalValue::Operation::unorderedPairs(QStringLiteral("a")));
        value->apply(CanonicalValue::Operation::remove(QStringLiteral("*.b")));
        (void)value->isEmpty();
        (void)value->canonicalJson();
    }
    if (size > 0) {
        const QString key = QString::fromLatin1(kKeys[data[0] % std::size(kKeys)]);
        (void)SpaceConfigurationFingerprint::canonicalData(key, QByteArray(bytes.data() + 1, bytes.size() - 1));
    }
    return 0;
}
