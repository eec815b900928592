#include "Platform/SecretStore.h"

// libsecret's headers use "signals" as a member name, which Qt's keyword macros would rewrite.
#undef signals
#include <libsecret/secret.h>

#include <future>
#include <memory>
#include <mutex>

namespace orlentis {
namespace {

// The generic schema `secret-tool` writes; its name is not matched, so items stored by other
// tools under the same attributes are found too.
const SecretSchema* schema()
{
    static const SecretSchema kSchema = {
        "org.freedesktop.Secret.Generic",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &kSchema;
}

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorHolder = std::unique_ptr<GError, GErrorFree>;

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using ObjectHolder = std::unique_ptr<T, ObjectUnref>;

struct HashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};

struct ItemList {
    GList* items = nullptr;
    ~ItemList() { g_list_free_full(items, g_object_unref); }
};

SecretStoreError errorFrom(const GError* error, SecretStoreError::Kind fallback)
{
    SecretStoreError result{fallback, {}};
    if (!error)
        return result;
    result.detail = QString::fromUtf8(error->message);
    if (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED)
        result.kind = SecretStoreError::Kind::locked;
    return result;
}

// The running Secret Service with an open session, so unlocked secrets can be read. Getting it
// never unlocks anything. libsecret keeps it, and the bus connection, for the calls after.
std::expected<ObjectHolder<SecretService>, SecretStoreError> openService()
{
    GError* raw = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw);
    ErrorHolder error(raw);
    if (!service)
        return std::unexpected(errorFrom(error.get(), SecretStoreError::Kind::unavailable));
    return ObjectHolder<SecretService>(service);
}

// The connection started in the background, if one was.
struct BackgroundConnection {
    std::mutex lock;
    std::shared_future<void> done;
};

BackgroundConnection& backgroundConnection()
{
    static BackgroundConnection connection;
    return connection;
}

std::expected<ObjectHolder<SecretService>, SecretStoreError> service()
{
    std::shared_future<void> connecting;
    {
        std::lock_guard lock(backgroundConnection().lock);
        connecting = backgroundConnection().done;
    }
    if (connecting.valid())
        connecting.wait();
    return openService();
}

std::unique_ptr<GHashTable, HashTableUnref> attributes(const QByteArray& service, const QByteArray& account)
{
    std::unique_ptr<GHashTable, HashTableUnref> table(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(table.get(), const_cast<char*>("service"), const_cast<char*>(service.constData()));
    g_hash_table_insert(table.get(), const_cast<char*>("account"), const_cast<char*>(account.constData()));
    return table;
}

// Every matching item, locked ones included: a search that skipped locked items would make a
// locked secret look absent.
std::expected<GList*, SecretStoreError> search(SecretService* service, const QString& serviceName,
                                               const QString& account, bool loadSecrets)
{
    const QByteArray serviceBytes = serviceName.toUtf8();
    const QByteArray accountBytes = account.toUtf8();
    auto table = attributes(serviceBytes, accountBytes);
    const int flags = SECRET_SEARCH_ALL | (loadSecrets ? SECRET_SEARCH_LOAD_SECRETS : 0);
    GError* raw = nullptr;
    GList* items = secret_service_search_sync(service, schema(), table.get(), static_cast<SecretSearchFlags>(flags),
                                              nullptr, &raw);
    ErrorHolder error(raw);
    if (error)
        return std::unexpected(errorFrom(error.get(), SecretStoreError::Kind::failed));
    return items;
}

} // namespace

QString SecretStoreError::message() const
{
    QString text;
    switch (kind) {
    case Kind::unavailable:
        text = QStringLiteral("No keyring is available.");
        break;
    case Kind::locked:
        text = QStringLiteral("The keyring is locked.");
        break;
    case Kind::failed:
        text = QStringLiteral("The keyring could not be used.");
        break;
    }
    if (!detail.isEmpty())
        text += u' ' + detail.left(300);
    return text;
}

nimbra::ErrorInfo SecretStoreError::errorInfo() const
{
    nimbra::ErrorInfo info;
    info.typeName = QStringLiteral("Platform.SecretStoreError");
    info.code = static_cast<std::int64_t>(kind);
    info.localizedDescription = message();
    return info;
}

void SecretStore::connectInBackground()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The future's shared state is kept until the process ends, which then waits for the thread.
        std::lock_guard lock(backgroundConnection().lock);
        backgroundConnection().done = std::async(std::launch::async, [] { (void)openService(); }).share();
    });
}

std::expected<std::optional<QByteArray>, SecretStoreError> SecretStore::read(const QString& serviceName,
                                                                              const QString& account)
{
    auto secretService = service();
    if (!secretService)
        return std::unexpected(secretService.error());
    auto found = search(secretService->get(), serviceName, account, true);
    if (!found)
        return std::unexpected(found.error());
    ItemList list{*found};
    if (!list.items)
        return std::optional<QByteArray>{};
    for (GList* node = list.items; node; node = node->next) {
        if (secret_item_get_locked(SECRET_ITEM(node->data)))
            return std::unexpected(SecretStoreError{SecretStoreError::Kind::locked, {}});
    }
    SecretValue* value = secret_item_get_secret(SECRET_ITEM(list.items->data));
    if (!value)
        return std::unexpected(SecretStoreError{SecretStoreError::Kind::failed,
                                                QStringLiteral("The item's secret could not be loaded.")});
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    QByteArray secret(bytes, static_cast<qsizetype>(length));
    secret_value_unref(value);
    return std::optional<QByteArray>{std::move(secret)};
}

std::expected<void, SecretStoreError> SecretStore::write(const QString& serviceName, const QString& account,
                                                         const QString& label, const QByteArray& secret)
{
    auto secretService = service();
    if (!secretService)
        return std::unexpected(secretService.error());

    // The default collection as it is: asking for it never creates one (which would prompt).
    GError* raw = nullptr;
    SecretCollection* collection = secret_collection_for_alias_sync(secretService->get(), SECRET_COLLECTION_DEFAULT,
                                                                    SECRET_COLLECTION_NONE, nullptr, &raw);
    ErrorHolder error(raw);
    if (error)
        return std::unexpected(errorFrom(error.get(), SecretStoreError::Kind::failed));
    if (!collection)
        return std::unexpected(SecretStoreError{SecretStoreError::Kind::unavailable,
                                                QStringLiteral("There is no default keyring.")});
    ObjectHolder<SecretCollection> collectionHolder(collection);
    if (secret_collection_get_locked(collection))
        return std::unexpected(SecretStoreError{SecretStoreError::Kind::locked, {}});

    const QByteArray serviceBytes = serviceName.toUtf8();
    const QByteArray accountBytes = account.toUtf8();
    auto table = attributes(serviceBytes, accountBytes);
    const bool isText = !secret.contains('\0') && QString::fromUtf8(secret).toUtf8() == secret;
    SecretValue* value = secret_value_new(secret.constData(), secret.size(),
                                          isText ? "text/plain" : "application/octet-stream");
    const QByteArray labelBytes = label.toUtf8();
    raw = nullptr;
    SecretItem* item = secret_item_create_sync(collection, schema(), table.get(), labelBytes.constData(), value,
                                               SECRET_ITEM_CREATE_REPLACE, nullptr, &raw);
    secret_value_unref(value);
    error.reset(raw);
    if (!item)
        return std::unexpected(errorFrom(error.get(), SecretStoreError::Kind::failed));
    ObjectHolder<SecretItem> itemHolder(item);

    // Replacing matches every attribute, the schema name included, so an item another tool stored
    // under the same service and account stays beside ours and a later read could return either.
    auto found = search(secretService->get(), serviceName, account, false);
    if (!found)
        return std::unexpected(found.error());
    ItemList list{*found};
    const char* ownPath = g_dbus_proxy_get_object_path(G_DBUS_PROXY(item));
    for (GList* node = list.items; node; node = node->next) {
        auto* other = SECRET_ITEM(node->data);
        if (g_strcmp0(g_dbus_proxy_get_object_path(G_DBUS_PROXY(other)), ownPath) == 0)
            continue;
        raw = nullptr;
        const bool deleted = secret_item_delete_sync(other, nullptr, &raw);
        error.reset(raw);
        if (!deleted)
            return std::unexpected(errorFrom(error.get(), SecretStoreError::Kind::failed));
    }
    return {};
}

std::expected<void, SecretStoreError> SecretStore::remove(const QString& serviceName, const QString& account)
{
    auto secretService = service();
    if (!secretService)
        return std::unexpected(secretService.error());
    auto found = search(secretService->get(), serviceName, account, false);
    if (!found)
        return std::unexpected(found.error());
    ItemList list{*found};
    // Deleting from a locked collection would prompt; refuse before touching anything.
    for (GList* node = list.items; node; node = node->next) {
        if (secret_item_get_locked(SECRET_ITEM(node->data)))
            return std::unexpected(SecretStoreError{SecretStoreError::Kind::locked, {}});
    }
    for (GList* node = list.items; node; node = node->next) {
        GError* raw = nullptr;
        const bool deleted = secret_item_delete_sync(SECRET_ITEM(node->data), nullptr, &raw);
        ErrorHolder error(raw);
        if (!deleted)
            return std::unexpected(errorFrom(error.get(), SecretStoreError::Kind::failed));
    }
    return {};
}

} // namespace orlentis
