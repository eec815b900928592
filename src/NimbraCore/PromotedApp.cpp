#include "NimbraCore/PromotedApp.h"

#include "NimbraCore/JsonFieldReader.h"

#include <QJsonArray>

namespace nimbra {

namespace {

void putURL(QJsonObject& object, const QString& key, const std::optional<QUrl>& url)
{
    if (url)
        object.insert(key, url->toString(QUrl::FullyEncoded));
}

} // namespace

std::optional<QUrl> PromotedApp::primaryURL() const
{
    if (appStoreURL)
        return appStoreURL;
    if (testflightURL)
        return testflightURL;
    return websiteURL;
}

std::optional<QUrl> PromotedApp::url(OurAppDestination destination) const
{
    switch (destination) {
    case OurAppDestination::appStore:
        return appStoreURL;
    case OurAppDestination::testFlight:
        return testflightURL;
    case OurAppDestination::website:
        return websiteURL;
    }
    return std::nullopt;
}

std::optional<QUrl> PromotedApp::clickURL(OurAppDestination destination) const
{
    switch (destination) {
    case OurAppDestination::appStore:
        return appStoreClickURL;
    case OurAppDestination::testFlight:
        return testflightClickURL;
    case OurAppDestination::website:
        return websiteClickURL;
    }
    return std::nullopt;
}

bool PromotedApp::isThisApp(const std::optional<QString>& runningBundleID) const
{
    if (!runningBundleID || runningBundleID->isEmpty() || !bundleID)
        return false;
    return *runningBundleID == *bundleID;
}

QJsonObject PromotedApp::toJson() const
{
    QJsonObject object{
        {QStringLiteral("id"), id},
        {QStringLiteral("project"), project},
        {QStringLiteral("name"), name},
        {QStringLiteral("shortDescription"), shortDescription},
        {QStringLiteral("platforms"), QJsonArray::fromStringList(platforms)},
    };
    putURL(object, QStringLiteral("iconURL"), iconURL);
    putURL(object, QStringLiteral("headerURL"), headerURL);
    putURL(object, QStringLiteral("appStoreURL"), appStoreURL);
    putURL(object, QStringLiteral("testflightURL"), testflightURL);
    putURL(object, QStringLiteral("websiteURL"), websiteURL);
    json::putOptional(object, QStringLiteral("bundleID"), bundleID);
    putURL(object, QStringLiteral("appStoreClickURL"), appStoreClickURL);
    putURL(object, QStringLiteral("testflightClickURL"), testflightClickURL);
    putURL(object, QStringLiteral("websiteClickURL"), websiteClickURL);
    return object;
}

json::Decoded<PromotedApp> PromotedApp::fromJson(const QJsonObject& object)
{
    json::FieldReader read(object);
    return read.finish(PromotedApp{
        .id = read.requiredString(u"id"),
        .project = read.requiredString(u"project"),
        .name = read.requiredString(u"name"),
        .shortDescription = read.requiredString(u"shortDescription"),
        .platforms = read.requiredStringList(u"platforms"),
        .iconURL = read.optionalURL(u"iconURL"),
        .headerURL = read.optionalURL(u"headerURL"),
        .appStoreURL = read.optionalURL(u"appStoreURL"),
        .testflightURL = read.optionalURL(u"testflightURL"),
        .websiteURL = read.optionalURL(u"websiteURL"),
        .bundleID = read.optionalString(u"bundleID"),
        .appStoreClickURL = read.optionalURL(u"appStoreClickURL"),
        .testflightClickURL = read.optionalURL(u"testflightClickURL"),
        .websiteClickURL = read.optionalURL(u"websiteClickURL"),
    });
}

} // namespace nimbra
