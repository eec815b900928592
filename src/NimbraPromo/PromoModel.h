#pragma once

#include "NimbraCore/Date.h"
#include "NimbraCore/OurAppDestination.h"
#include "NimbraCore/PromotedApp.h"
#include "NimbraTransport/NimbraClient.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace orlentis {
class DefaultsDatabase;
}

namespace nimbra {

// The list of the maker's other applications: restored from its cache in the defaults database,
// refreshed from the service with the entity tag of the list held (a 304 keeps it), kept when the
// service cannot be reached. Main thread only.
class PromoModel : public QObject {
    Q_OBJECT

public:
    // More would only be a service fault; the rest is dropped.
    static constexpr qsizetype kMaximumApps = 200;

    struct Cache {
        std::optional<QString> etag;
        QList<PromotedApp> apps;
        Date loadedAt;

        QByteArray encoded() const;
        static std::optional<Cache> decode(QByteArrayView bytes);
    };

    PromoModel(NimbraClient client, std::shared_ptr<orlentis::DefaultsDatabase> defaults, QString cacheKey,
               bool hidesThisProject, QObject* parent = nullptr);
    ~PromoModel() override;

    const QList<PromotedApp>& apps() const { return m_apps; }
    // `apps`, without this project's own applications when the model hides them.
    QList<PromotedApp> visibleApps() const;
    bool isLoading() const { return m_isLoading; }
    const std::optional<Date>& loadedAt() const { return m_loadedAt; }
    bool loadFailed() const { return m_loadFailed; }

    // Refreshes the list; callers that arrive while a refresh runs wait for that one. Never fails:
    // a failure keeps the list and sets `loadFailed`.
    QCoro::Task<void> load();
    // Reports in the background which application was opened where; a failure is only logged.
    void reportTap(const PromotedApp& app, OurAppDestination destination);

Q_SIGNALS:
    // Any of apps, isLoading, loadedAt, loadFailed changed.
    void changed();
    void refreshFinished();

private:
    QCoro::Task<void> refresh();
    void restoreCache();

    NimbraClient m_client;
    std::shared_ptr<orlentis::DefaultsDatabase> m_defaults;
    QString m_cacheKey;
    bool m_hidesThisProject;
    QList<PromotedApp> m_apps;
    bool m_isLoading = false;
    std::optional<Date> m_loadedAt;
    bool m_loadFailed = false;
    std::optional<QString> m_etag;
    bool m_refreshing = false;
};

} // namespace nimbra
