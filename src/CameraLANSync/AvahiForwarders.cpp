// Avahi (mDNS browsing and publishing) opened when a browser or advertiser first starts, not at every start.
#include "NimbraCore/RuntimeLibrary.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>
#include <avahi-common/address.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>
#include <avahi-common/timeval.h>

namespace {
// The client library; what it needs of avahi-common is found through it.
nimbra::RuntimeLibrary avahi("libavahi-client.so.3");
}

#pragma GCC visibility push(hidden)
NIMBRA_RUNTIME_FORWARD(avahi, char *, avahi_address_snprint, (char *ret_s, size_t length, const AvahiAddress *a), (ret_s, length, a))
NIMBRA_RUNTIME_FORWARD(avahi, AvahiUsec, avahi_age, (const struct timeval *a), (a))
NIMBRA_RUNTIME_FORWARD(avahi, int, avahi_client_errno, (AvahiClient *client), (client))
NIMBRA_RUNTIME_FORWARD(avahi, void, avahi_client_free, (AvahiClient *client), (client))
NIMBRA_RUNTIME_FORWARD(avahi, AvahiClientState, avahi_client_get_state, (AvahiClient *client), (client))
NIMBRA_RUNTIME_FORWARD(avahi, AvahiClient *, avahi_client_new,
                       (const AvahiPoll *poll_api, AvahiClientFlags flags, AvahiClientCallback callback, void *userdata, int *error),
                       (poll_api, flags, callback, userdata, error))
NIMBRA_RUNTIME_FORWARD(avahi, int, avahi_entry_group_add_service_strlst,
                       (AvahiEntryGroup *group, AvahiIfIndex interface, AvahiProtocol protocol, AvahiPublishFlags flags,
                        const char *name, const char *type, const char *domain, const char *host, uint16_t port, AvahiStringList *txt),
                       (group, interface, protocol, flags, name, type, domain, host, port, txt))
NIMBRA_RUNTIME_FORWARD(avahi, int, avahi_entry_group_commit, (AvahiEntryGroup *group), (group))
NIMBRA_RUNTIME_FORWARD(avahi, int, avahi_entry_group_free, (AvahiEntryGroup *group), (group))
NIMBRA_RUNTIME_FORWARD(avahi, AvahiClient *, avahi_entry_group_get_client, (AvahiEntryGroup *group), (group))
NIMBRA_RUNTIME_FORWARD(avahi, AvahiEntryGroup *, avahi_entry_group_new,
                       (AvahiClient *client, AvahiEntryGroupCallback callback, void *userdata), (client, callback, userdata))
NIMBRA_RUNTIME_FORWARD(avahi, int, avahi_entry_group_reset, (AvahiEntryGroup *group), (group))
NIMBRA_RUNTIME_FORWARD(avahi, void, avahi_free, (void *p), (p))
NIMBRA_RUNTIME_FORWARD(avahi, int, avahi_service_browser_free, (AvahiServiceBrowser *browser), (browser))
NIMBRA_RUNTIME_FORWARD(avahi, AvahiServiceBrowser *, avahi_service_browser_new,
                       (AvahiClient *client, AvahiIfIndex interface, AvahiProtocol protocol, const char *type, const char *domain,
                        AvahiLookupFlags flags, AvahiServiceBrowserCallback callback, void *userdata),
                       (client, interface, protocol, type, domain, flags, callback, userdata))
NIMBRA_RUNTIME_FORWARD(avahi, int, avahi_service_resolver_free, (AvahiServiceResolver *resolver), (resolver))
NIMBRA_RUNTIME_FORWARD(avahi, AvahiServiceResolver *, avahi_service_resolver_new,
                       (AvahiClient *client, AvahiIfIndex interface, AvahiProtocol protocol, const char *name, const char *type,
                        const char *domain, AvahiProtocol aprotocol, AvahiLookupFlags flags, AvahiServiceResolverCallback callback,
                        void *userdata),
                       (client, interface, protocol, name, type, domain, aprotocol, flags, callback, userdata))
NIMBRA_RUNTIME_FORWARD(avahi, const char *, avahi_strerror, (int error), (error))
NIMBRA_RUNTIME_FORWARD(avahi, AvahiStringList *, avahi_string_list_add_pair_arbitrary,
                       (AvahiStringList *l, const char *key, const uint8_t *value, size_t size), (l, key, value, size))
NIMBRA_RUNTIME_FORWARD(avahi, void, avahi_string_list_free, (AvahiStringList *l), (l))
NIMBRA_RUNTIME_FORWARD(avahi, AvahiStringList *, avahi_string_list_get_next, (AvahiStringList *l), (l))
NIMBRA_RUNTIME_FORWARD(avahi, int, avahi_string_list_get_pair, (AvahiStringList *l, char **key, char **value, size_t *size),
                       (l, key, value, size))
NIMBRA_RUNTIME_FORWARD(avahi, AvahiStringList *, avahi_string_list_reverse, (AvahiStringList *l), (l))
#pragma GCC visibility pop
