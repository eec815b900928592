#pragma once

#include "CameraPersistence/OfflineDefaultsStore.h"
#include "NimbraCore/NimbraLogger.h"
#include "Support/TestEnvironment.h"

#include <QStringList>

#include <gtest/gtest.h>
#include <mutex>

namespace orlentis::test {

// Collects the log lines of one category while it lives.
class LogCapture {
public:
    explicit LogCapture(QString category)
        : m_category(QStringLiteral("nimbra.") + std::move(category))
    {
        nimbra::NimbraLogger::setSink([this](nimbra::NimbraLogger::Level, const QString& category, const QString& message) {
            if (category != m_category)
                return;
            std::lock_guard lock(m_mutex);
            m_lines.append(message);
        });
    }
    ~LogCapture() { nimbra::NimbraLogger::setSink({}); }

    QStringList lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    QStringList containing(const QString& text) const { return lines().filter(text); }

private:
    QString m_category;
    mutable std::mutex m_mutex;
    QStringList m_lines;
};

inline std::shared_ptr<DefaultsDatabase> freshDatabase(const QString& name = QStringLiteral("defaults.sqlite"))
{
    auto db = DefaultsDatabase::open(temporaryHome() + QStringLiteral("/config/Orlentis/") + name);
    EXPECT_TRUE(db) << (db ? QString() : db.error()).toStdString();
    return db ? *db : nullptr;
}

// 2026-01-01 00:00:00 UTC, a whole second.
inline constexpr double kTestEpoch1970 = 1767225600.0;

} // namespace orlentis::test
