#pragma once

#include <QtGlobal>

#include <string>

class QObject;

namespace orlentis {

class WebSocketChannel;

// Qt WebSockets behind a module of its own (lib/orlentis/orlentis-websockets.so beside the
// executables), opened when the first websocket is made: only a program that talks to a Protect
// console loads it, and not before it does.
struct WebSocketModule {
    // Both sides are built together; a module of another build is refused rather than misread.
    static constexpr int kVersion = 1;
    int version = kVersion;

    // A client websocket owned by `parent` that refuses frames and messages above
    // `maximumMessageBytes` (closing with 1009).
    WebSocketChannel* (*makeChannel)(QObject* parent, qint64 maximumMessageBytes) = nullptr;

    // The module, opened on the first call; null when it is missing or of another build (logged
    // once): the program then opens no websocket.
    static const WebSocketModule* shared();
    // The module at `path`; null (logged) when the file cannot be opened or is not a module of this build.
    static const WebSocketModule* open(const std::string& path);

    // shared()'s channel, or null without the module.
    static WebSocketChannel* makeSharedChannel(QObject* parent, qint64 maximumMessageBytes);
};

} // namespace orlentis

// The module's one entry point.
extern "C" const orlentis::WebSocketModule* orlentisWebSocketModule();
