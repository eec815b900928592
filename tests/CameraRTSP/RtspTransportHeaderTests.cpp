#include "CameraRTSP/RtspTransportHeader.h"

#include <gtest/gtest.h>

using namespace orlentis;

using Ports = RtspTransportHeader::PortPair;
using Channels = RtspTransportHeader::ChannelPair;

TEST(RtspTransportHeader, BuildsRequests)
{
    EXPECT_EQ(RtspTransportHeader::udpRequest(QStringLiteral("RTP/AVP"), 20000),
              QStringLiteral("RTP/AVP;unicast;client_port=20000-20001"));
    EXPECT_EQ(RtspTransportHeader::udpRequest(QStringLiteral("RTP/SAVP"), 49150),
              QStringLiteral("RTP/SAVP;unicast;client_port=49150-49151"));
    EXPECT_EQ(RtspTransportHeader::interleavedRequest(QStringLiteral("RTP/AVP/TCP"), 2),
              QStringLiteral("RTP/AVP/TCP;unicast;interleaved=2-3"));
}

TEST(RtspTransportHeader, ParsesAnswers)
{
    struct Case {
        std::optional<QString> value;
        std::optional<RtspTransportHeader> expected;
    };
    const auto header = [](const char* profile) {
        RtspTransportHeader value;
        value.profile = QString::fromLatin1(profile);
        return value;
    };
    auto udp = header("RTP/AVP");
    udp.clientPorts = Ports{20000, 20001};
    udp.serverPorts = Ports{6970, 6971};
    udp.source = QStringLiteral("192.0.2.10");
    auto tcp = header("RTP/AVP/TCP");
    tcp.interleaved = Channels{0, 1};
    auto single = header("RTP/AVP");
    single.serverPorts = Ports{6970, 6971};
    auto multicast = header("RTP/AVP");
    multicast.isMulticast = true;
    auto keptChannels = header("RTP/AVP/TCP");
    keptChannels.interleaved = Channels{2, 3};
    auto unordered = header("RTP/AVP");
    unordered.clientPorts = Ports{7001, 7000};
    const Case cases[] = {
        {QStringLiteral("RTP/AVP;unicast;client_port=20000-20001;server_port=6970-6971;source=192.0.2.10;ssrc=1A2B3C4D;mode=PLAY"), udp},
        {QStringLiteral("rtp/avp/tcp;interleaved=0-1"), tcp},
        {QStringLiteral("rtp/avp/tcp;interleaved=0-1,RTP/AVP;unicast;client_port=1-2"), tcp},
        {QStringLiteral(" ; RTP/AVP ;; server_port=6970 ; "), single},
        {QStringLiteral("RTP/AVP;server_port=70000-70001"), header("RTP/AVP")},
        {QStringLiteral("RTP/AVP;server_port=6970-6971;server_port=x"), header("RTP/AVP")},
        {QStringLiteral("RTP/AVP;server_port=-1"), header("RTP/AVP")},
        {QStringLiteral("RTP/AVP;server_port=1-2-3"), header("RTP/AVP")},
        {QStringLiteral("RTP/AVP;server_port=9223372036854775807"), header("RTP/AVP")},
        {QStringLiteral("RTP/AVP/TCP;interleaved=2-3;interleaved=x;interleaved"), keptChannels},
        {QStringLiteral("RTP/AVP;unicast;multicast=yes"), multicast},
        {QStringLiteral("RTP/AVP;client_port=7001-7000;source=;===;destination=1.2.3.4"), unordered},
        {QString(), std::nullopt},
        {QStringLiteral(" ; ;"), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.value_or(QStringLiteral("<absent>")).toStdString());
        EXPECT_EQ(RtspTransportHeader::parse(c.value), c.expected);
    }
}

TEST(RtspTransportHeader, Interleaving)
{
    EXPECT_TRUE(RtspTransportHeader::parse(QStringLiteral("rtp/avp/tcp"))->isInterleaved());
    EXPECT_TRUE(RtspTransportHeader::parse(QStringLiteral("RTP/AVP;interleaved=0-1"))->isInterleaved());
    EXPECT_FALSE(RtspTransportHeader::parse(QStringLiteral("RTP/AVP;server_port=1-2"))->isInterleaved());
    RtspTransportHeader lowerCase;
    lowerCase.profile = QStringLiteral("RTP/AVP/tcp");
    EXPECT_FALSE(lowerCase.isInterleaved());
}
