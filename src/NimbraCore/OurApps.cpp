#include "NimbraCore/OurApps.h"

#include "NimbraCore/UrlComponents.h"

namespace nimbra::OurApps {

namespace {

constexpr auto kStoreItemHost = "apps.apple.com";

bool isListed(const PromotedApp& app, AppPlatform platform)
{
    return app.platforms.contains(rawValue(platform));
}

bool isAsciiDigits(QStringView text)
{
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

} // namespace

QUrl clickURL(const QUrl& url, const std::optional<QString>& from)
{
    if (!from || from->isEmpty())
        return url;
    auto components = UrlComponents::parse(url.toString(QUrl::FullyEncoded));
    if (!components)
        return url;
    QList<UrlComponents::QueryItem> items = components->queryItems().value_or(QList<UrlComponents::QueryItem>());
    items.removeIf([](const UrlComponents::QueryItem& item) { return item.name == u"from"; });
    items.append({QStringLiteral("from"), *from});
    components->setQueryItems(items);
    const QUrl rebuilt(components->toString(), QUrl::StrictMode);
    return rebuilt.isValid() ? rebuilt : url;
}

std::optional<QString> appStoreID(const QUrl& url)
{
    const QStringList parts = url.path(QUrl::FullyDecoded).split(u'/', Qt::SkipEmptyParts);
    for (auto it = parts.crbegin(); it != parts.crend(); ++it) {
        if (!it->startsWith(u"id"))
            continue;
        const QStringView rest = QStringView(*it).mid(2);
        if (rest.isEmpty() || rest.size() > 20 || !isAsciiDigits(rest))
            continue;
        return rest.toString();
    }
    return std::nullopt;
}

QUrl macAppStoreURL(const QUrl& url)
{
    if (url.scheme().toLower() != u"https")
        return url;
    QUrl changed = url;
    changed.setScheme(QStringLiteral("macappstore"));
    return changed.isValid() ? changed : url;
}

QUrl tvAppStoreURL(const QString& productID)
{
    QUrl url;
    url.setScheme(QStringLiteral("com.apple.TVAppStore"));
    url.setHost(QString::fromLatin1(kStoreItemHost));
    url.setPath(QStringLiteral("/app/id") + productID);
    return url;
}

QList<OurAppAction> actions(const PromotedApp& app, AppPlatform platform, const std::optional<QString>& from)
{
    QList<OurAppAction> result;
    if (app.appStoreURL) {
        const QUrl& store = *app.appStoreURL;
        const QUrl code = app.appStoreClickURL ? clickURL(*app.appStoreClickURL, from) : store;
        if (isListed(app, platform)) {
            const auto productID = appStoreID(store);
            switch (platform) {
            case AppPlatform::iPhone:
            case AppPlatform::iPad:
                if (productID)
                    result.append({OurAppDestination::appStore, OurAppAction::StoreSheet{*productID, store}});
                else
                    result.append({OurAppDestination::appStore, OurAppAction::Open{store, std::nullopt}});
                break;
            case AppPlatform::mac: {
                const QUrl macStore = macAppStoreURL(store);
                result.append({OurAppDestination::appStore,
                               OurAppAction::Open{macStore, macStore != store ? std::optional<QUrl>(store) : std::nullopt}});
                break;
            }
            case AppPlatform::appleTV:
                if (productID)
                    result.append({OurAppDestination::appStore,
                                   OurAppAction::OpenOrShowCode{tvAppStoreURL(*productID), code, store}});
                else
                    result.append({OurAppDestination::appStore, OurAppAction::QRCode{code, store}});
                break;
            case AppPlatform::vision:
                result.append({OurAppDestination::appStore, OurAppAction::Open{store, std::nullopt}});
                break;
            }
        } else if (platform == AppPlatform::appleTV) {
            // A code to scan with another device.
            result.append({OurAppDestination::appStore, OurAppAction::QRCode{code, store}});
        }
    }
    const auto offer = [&](OurAppDestination destination, const std::optional<QUrl>& plain,
                           const std::optional<QUrl>& click) {
        if (!plain)
            return;
        if (platform == AppPlatform::appleTV)
            result.append({destination, OurAppAction::QRCode{click ? clickURL(*click, from) : *plain, *plain}});
        else
            result.append({destination, OurAppAction::Open{*plain, std::nullopt}});
    };
    offer(OurAppDestination::testFlight, app.testflightURL, app.testflightClickURL);
    offer(OurAppDestination::website, app.websiteURL, app.websiteClickURL);
    return result;
}

} // namespace nimbra::OurApps
