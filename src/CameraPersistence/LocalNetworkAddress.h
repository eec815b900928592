#pragma once

#include <QStringView>

namespace orlentis {

// Where an address learnt from unauthenticated discovery may move a stored device: a private
// address (10/8, 172.16/12, 192.168/16, fc00::/7), a link-local one (169.254/16, fe80::/10,
// with or without a zone) or a multicast-DNS name ending in ".local". Anyone on the network can
// answer discovery, so a public address or name there could redirect a camera's credentials.
namespace LocalNetworkAddress {

// `host` as a URL gives it: a name, an IPv4 address, or an IPv6 address with or without brackets.
bool isLocalNetworkHost(QStringView host);

} // namespace LocalNetworkAddress

} // namespace orlentis
