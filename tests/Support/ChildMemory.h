#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

namespace orlentis::test {

// Memory is measured in a child: the test binary runs one case again with kMemoryChildVariable set
// to what the case needs (an address); the child marks its resident size before the work and its
// peak (VmHWM) after it, so nothing the parent or other cases hold counts.
inline constexpr const char* kMemoryChildVariable = "ORLENTIS_MEMORY_CHILD";

// The value the parent passed, in the child; nothing in the parent.
std::optional<QString> memoryChildValue();
// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"), or -1.
qint64 statusKiB(const QByteArray& field);
// The child's marks around its work.
void markMemoryStart();
void markMemoryPeak();

// Under a sanitizer its shadow memory and allocator grow the resident set with what the code
// touches: a bound on the code's own growth does not hold there, though the work itself is checked.
inline constexpr bool kSanitizerInResidentSize =
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    true;
#else
    false;
#endif

struct ChildMemory {
    qint64 startKiB = -1;
    qint64 peakKiB = -1;
    QByteArray output;
    qint64 growthKiB() const { return peakKiB - startKiB; }
};

// Runs the gtest case `testName` ("Suite.Case") of this binary as the child; the parent's event
// loop keeps running meanwhile, so an in-process fake keeps answering.
ChildMemory runMemoryChild(const QString& testName, const QString& value);

} // namespace orlentis::test
