#pragma once

#include "CameraPersistence/OfflineDefaultsStore.h"
#include "Support/LogCapture.h"
#include "Support/TestEnvironment.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <latch>

namespace orlentis::test {

inline std::shared_ptr<DefaultsDatabase> freshDatabase(const QString& name = QStringLiteral("defaults.sqlite"))
{
    auto db = DefaultsDatabase::open(temporaryHome() + QStringLiteral("/config/Orlentis/") + name);
    EXPECT_TRUE(db) << (db ? QString() : db.error()).toStdString();
    return db ? *db : nullptr;
}

// 2026-01-01 00:00:00 UTC, a whole second.
inline constexpr double kTestEpoch1970 = 1767225600.0;

// Holds the store's queue until release(), so that later calls provably wait their turn.
class QueueGate {
public:
    explicit QueueGate(OfflineDefaultsStore& store)
        : m_held(hold(store, m_open))
    {
    }
    void release() { m_open.count_down(); }
    void finish() { QCoro::waitFor(m_held); }

private:
    static QCoro::Task<bool> hold(OfflineDefaultsStore& store, std::latch& open)
    {
        auto held = store.queued([&open] {
            open.wait();
            return true;
        });
        co_return co_await held;
    }
    std::latch m_open{1};
    QCoro::Task<bool> m_held;
};

} // namespace orlentis::test
