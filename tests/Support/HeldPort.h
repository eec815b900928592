#pragma once

#include <QtGlobal>

#include <sys/types.h>

namespace orlentis::test {

// A TCP port of 127.0.0.1 that this process keeps bound, but not listening, while the object lives.
// A connection to it is refused, no server of a parallel run that asks for a free port (port 0)
// gets it, and a bind without SO_REUSEADDR fails. A peer that binds it with SO_REUSEADDR, as
// ffmpeg, GStreamer and QTcpServer do, may still listen on it: a test hands the number to a peer it
// starts, or keeps a stopped peer's port for its restart. A port probed and closed instead is the
// next free port anyone asks for, until the peer binds it.
class HeldPort {
public:
    // 0 holds a free port; another holds that one, if nothing else has it.
    explicit HeldPort(quint16 port = 0);
    ~HeldPort();
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;

    bool isHeld() const { return m_socket >= 0; }
    quint16 port() const { return m_port; }

private:
    int m_socket = -1;
    quint16 m_port = 0;
};

// Whether `process` itself listens on 127.0.0.1:port (or on every address at that port), read from
// the socket table and the process's open files: another process on that port is not it.
bool listensOn(pid_t process, quint16 port);

} // namespace orlentis::test
