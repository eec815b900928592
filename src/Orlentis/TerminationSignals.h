#pragma once

#include <QObject>

class QSocketNotifier;

namespace orlentis {

// SIGTERM, SIGINT and SIGHUP as a Qt signal on the main thread: the handler only writes one byte
// to a pipe, and a socket notifier on the pipe's other end emits `received`. SIGPIPE is ignored
// (a peer closing a socket is an error value, never a reason to die). One instance per process.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    bool isInstalled() const { return m_notifier != nullptr; }

Q_SIGNALS:
    void received(int signalNumber);

private:
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace orlentis
