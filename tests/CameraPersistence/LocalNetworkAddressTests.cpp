#include "CameraPersistence/LocalNetworkAddress.h"

#include <QString>

#include <gtest/gtest.h>

using namespace orlentis;

TEST(LocalNetworkAddressTest, OnlyPrivateLinkLocalAndMulticastDNSHostsQualify)
{
    const struct {
        const char* host;
        bool local;
    } cases[] = {
        {"10.0.0.5", true},         {"172.16.0.1", true},       {"172.31.255.255", true},  {"192.168.1.20", true},
        {"169.254.10.1", true},     {"fd12:3456::1", true},     {"[fc00::1]", true},       {"fe80::1", true},
        {"[fe80::1%eth0]", true},   {"::ffff:192.168.1.2", true}, {"cam-1.local", true},   {"Cam.LOCAL.", true},
        {" 192.168.0.9 ", true},    {"172.32.0.1", false},      {"172.15.255.255", false}, {"192.169.1.1", false},
        {"8.8.8.8", false},         {"100.64.0.1", false},      {"127.0.0.1", false},      {"::1", false},
        {"2001:db8::1", false},     {"fd00::1%eth0", false},    {"::ffff:8.8.8.8", false}, {"camera.example.com", false},
        {".local", false},          {"local", false},           {"evil.local.example.com", false}, {"", false},
        {"10.0.0.5.nip.io", false}, {"010.0.0.1", false},       {"a..local", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LocalNetworkAddress::isLocalNetworkHost(QString::fromLatin1(c.host)), c.local) << c.host;
}
