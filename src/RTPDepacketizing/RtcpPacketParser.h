#pragma once

#include "RTPDepacketizing/RtcpSenderReport.h"

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

namespace orlentis {

class RtcpPacketParser {
public:
    RtcpPacketParser() = delete;

    // The sender reports of one compound packet, in order. Parsing stops at the first packet of
    // another version or one that runs past the data, keeping what came before.
    static std::vector<RtcpSenderReport> senderReports(QByteArrayView compound);
};

} // namespace orlentis
