#include "CameraRTSP/RtspPlayedStreams.h"

#include "NimbraCore/ProcessWide.h"

#include <QCryptographicHash>
#include <QSet>

#include <mutex>

namespace orlentis {

namespace {

// A run plays at most a few hundred distinct streams; past this the memory starts over.
constexpr qsizetype kMostStreams = 4096;

struct Played {
    std::mutex lock;
    QSet<QByteArray> digests;
};

Played& played()
{
    // Each test case starts with no stream played.
    static nimbra::ProcessWide<Played> instance;
    return *instance;
}

QByteArray digest(const QString& stream)
{
    return QCryptographicHash::hash(stream.toUtf8(), QCryptographicHash::Sha256);
}

} // namespace

void RtspPlayedStreams::notePlayed(const QString& stream)
{
    const QByteArray key = digest(stream);
    Played& state = played();
    std::lock_guard guard(state.lock);
    if (state.digests.size() >= kMostStreams && !state.digests.contains(key))
        state.digests.clear();
    state.digests.insert(key);
}

bool RtspPlayedStreams::hasPlayed(const QString& stream)
{
    const QByteArray key = digest(stream);
    Played& state = played();
    std::lock_guard guard(state.lock);
    return state.digests.contains(key);
}

} // namespace orlentis
