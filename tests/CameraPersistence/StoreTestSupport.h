#pragma once

#include "CameraPersistence/OfflineDefaultsStore.h"
#include "Support/LogCapture.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace orlentis::test {

inline std::shared_ptr<DefaultsDatabase> freshDatabase(const QString& name = QStringLiteral("defaults.sqlite"))
{
    auto db = DefaultsDatabase::open(temporaryHome() + QStringLiteral("/config/Orlentis/") + name);
    EXPECT_TRUE(db) << (db ? QString() : db.error()).toStdString();
    return db ? *db : nullptr;
}

// 2026-01-01 00:00:00 UTC, a whole second.
inline constexpr double kTestEpoch1970 = 1767225600.0;

} // namespace orlentis::test
