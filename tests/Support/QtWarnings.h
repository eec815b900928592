#pragma once

#include <QStringList>
#include <QtGlobal>

#include <mutex>

namespace orlentis::test {

// Collects Qt's own warnings while it lives (from any thread); other messages go to the handler
// that was installed before. Faults of teardown (a shared object deleted directly, a timer stopped
// from another thread) show only there.
class QtWarnings {
public:
    QtWarnings()
    {
        std::lock_guard lock(mutex());
        lines().clear();
        previous() = qInstallMessageHandler(&QtWarnings::handle);
    }
    ~QtWarnings() { qInstallMessageHandler(previous()); }
    QtWarnings(const QtWarnings&) = delete;
    QtWarnings& operator=(const QtWarnings&) = delete;

    QStringList collected() const
    {
        std::lock_guard lock(mutex());
        return lines();
    }
    std::string text() const { return collected().join(u'\n').toStdString(); }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (type == QtWarningMsg || type == QtCriticalMsg) {
            std::lock_guard lock(mutex());
            lines().append(message);
        } else if (previous()) {
            previous()(type, context, message);
        }
    }
    static QStringList& lines()
    {
        static QStringList collected;
        return collected;
    }
    static QtMessageHandler& previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static std::mutex& mutex()
    {
        static std::mutex shared;
        return shared;
    }
};

} // namespace orlentis::test
