#include "NimbraPromo/PromoModel.h"

#include "NimbraCore/Json.h"
#include "NimbraCore/NimbraLogger.h"
#include "Platform/DefaultsDatabase.h"

#include <QCoro/QCoroSignal>
#include <QJsonArray>
#include <QPointer>

namespace nimbra {

namespace {

const NimbraLogger& promoLogger()
{
    static const NimbraLogger logger(QStringLiteral("promo"));
    return logger;
}

QList<PromotedApp> bounded(QList<PromotedApp> apps)
{
    if (apps.size() > PromoModel::kMaximumApps)
        apps.resize(PromoModel::kMaximumApps);
    return apps;
}

QCoro::Task<void> sendTap(NimbraClient client, QString appID, OurAppDestination destination)
{
    auto sent = co_await client.recordAppTap(std::move(appID), destination);
    if (!sent)
        promoLogger().debug(QStringLiteral("Our Apps tap not recorded: ") + sent.error().errorInfo().safeLogDescription());
}

} // namespace

QByteArray PromoModel::Cache::encoded() const
{
    QJsonArray list;
    for (const auto& app : apps)
        list.append(app.toJson());
    QJsonObject object{{QStringLiteral("apps"), list}, {QStringLiteral("loadedAt"), json::dateValue(loadedAt)}};
    if (etag)
        object.insert(QStringLiteral("etag"), *etag);
    return json::write(object).value_or(QByteArray());
}

std::optional<PromoModel::Cache> PromoModel::Cache::decode(QByteArrayView bytes)
{
    const auto object = json::parseObject(bytes);
    if (!object)
        return std::nullopt;
    const auto etag = json::optionalString(*object, u"etag");
    const auto list = json::requiredArray(*object, u"apps");
    const auto loadedAt = json::requiredDate(*object, u"loadedAt");
    if (!etag || !list || !loadedAt)
        return std::nullopt;
    Cache cache{*etag, {}, *loadedAt};
    for (const auto& entry : *list) {
        if (!entry.isObject())
            return std::nullopt;
        auto app = PromotedApp::fromJson(entry.toObject());
        if (!app)
            return std::nullopt;
        cache.apps.append(std::move(*app));
    }
    cache.apps = bounded(std::move(cache.apps));
    return cache;
}

PromoModel::PromoModel(NimbraClient client, std::shared_ptr<orlentis::DefaultsDatabase> defaults, QString cacheKey,
                       bool hidesThisProject, QObject* parent)
    : QObject(parent)
    , m_client(std::move(client))
    , m_defaults(std::move(defaults))
    , m_cacheKey(std::move(cacheKey))
    , m_hidesThisProject(hidesThisProject)
{
    restoreCache();
}

PromoModel::~PromoModel() = default;

void PromoModel::restoreCache()
{
    if (!m_defaults)
        return;
    const auto data = m_defaults->dataValue(m_cacheKey);
    if (!data)
        return;
    auto cache = Cache::decode(*data);
    if (!cache)
        return;
    m_etag = std::move(cache->etag);
    m_apps = std::move(cache->apps);
    m_loadedAt = cache->loadedAt;
}

QList<PromotedApp> PromoModel::visibleApps() const
{
    if (!m_hidesThisProject)
        return m_apps;
    QList<PromotedApp> visible;
    const QString& project = m_client.configuration().projectID;
    for (const auto& app : m_apps) {
        if (app.project != project)
            visible.append(app);
    }
    return visible;
}

QCoro::Task<void> PromoModel::load()
{
    if (m_refreshing) {
        // One request for every caller that arrives meanwhile.
        co_await qCoro(this, &PromoModel::refreshFinished);
        co_return;
    }
    co_await refresh();
}

QCoro::Task<void> PromoModel::refresh()
{
    m_refreshing = true;
    if (!m_isLoading) {
        m_isLoading = true;
        Q_EMIT changed();
    }
    const NimbraClient client = m_client;
    QPointer<PromoModel> self(this);
    auto answer = co_await client.otherApps(m_etag);
    if (!self)
        co_return;
    if (!answer) {
        m_loadFailed = true;
        promoLogger().debug(QStringLiteral("Our Apps unavailable; the cached list stands"));
    } else if (!*answer) {
        m_loadedAt = Date::now();
        m_loadFailed = false;
        promoLogger().debug(QStringLiteral("Our Apps unchanged"));
    } else {
        auto& received = **answer;
        const qsizetype count = received.apps.size();
        m_apps = bounded(std::move(received.apps));
        m_etag = std::move(received.etag);
        m_loadedAt = Date::now();
        m_loadFailed = false;
        if (m_defaults) {
            const QByteArray data = Cache{m_etag, m_apps, *m_loadedAt}.encoded();
            if (!data.isEmpty())
                (void)m_defaults->setValue(m_cacheKey, orlentis::DefaultsDatabase::Value::fromData(data));
        }
        promoLogger().info(QStringLiteral("Our Apps loaded: ") + QString::number(count));
    }
    m_isLoading = false;
    m_refreshing = false;
    Q_EMIT changed();
    Q_EMIT refreshFinished();
}

void PromoModel::reportTap(const PromotedApp& app, OurAppDestination destination)
{
    sendTap(m_client, app.id, destination);
}

} // namespace nimbra
