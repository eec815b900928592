#pragma once

#include "NimbraCore/NimbraLogger.h"

#include <QStringList>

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

} // namespace orlentis::test
