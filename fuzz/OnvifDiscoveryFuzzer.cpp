#include "CameraONVIF/OnvifDiscoveryTable.h"

#include <QHostAddress>
#include <QSet>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// fuzz-link: CameraONVIF

using namespace orlentis;

// Datagrams from a camera's address: whatever they hold, every entry sits under its own camera's
// id, the table stays within its capacity and a published snapshot holds every id once.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static OnvifDiscoveryTable table([] {
        static qint64 now = 0;
        return now += 1000;
    });
    static bool ready = [] {
        table.setPublisher([](const QList<DiscoveredOnvifCamera>& cameras) {
            QSet<QString> ids;
            for (const auto& camera : cameras)
                ids.insert(camera.id);
            if (ids.size() != cameras.size())
                std::abort();
        });
        return true;
    }();
    (void)ready;
    table.receive(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)),
                  QHostAddress(QStringLiteral("127.0.0.5")));
    for (auto it = table.entries().cbegin(); it != table.entries().cend(); ++it)
        if (it.key() != it->camera.id)
            std::abort();
    if (table.entries().size() > OnvifDiscoveryTable::kCapacity)
        std::abort();
    table.pruneExpiredEntries(table.now());
    return 0;
}
