#pragma once

#include "NimbraCore/NimbraLogger.h"

#include <QStringList>

#include <mutex>

namespace orlentis::test {

// Collects the log lines of one category, or of every category when none is given, while it
// lives; then the sink that was installed before is back.
class LogCapture {
public:
    explicit LogCapture(QString category = {})
        : m_category(category.isEmpty() ? QString() : QStringLiteral("nimbra.") + std::move(category))
        , m_previousSink(nimbra::NimbraLogger::sink())
    {
        nimbra::NimbraLogger::setSink([this](nimbra::NimbraLogger::Level, const QString& category, const QString& message) {
            if (!m_category.isEmpty() && category != m_category)
                return;
            std::lock_guard lock(m_mutex);
            m_lines.append(message);
        });
    }
    ~LogCapture() { nimbra::NimbraLogger::setSink(m_previousSink); }

    QStringList lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    QStringList containing(const QString& text) const { return lines().filter(text); }

private:
    QString m_category;
    nimbra::NimbraLogger::Sink m_previousSink;
    mutable std::mutex m_mutex;
    QStringList m_lines;
};

} // namespace orlentis::test
