#pragma once

#include "NimbraCore/Json.h"
#include "NimbraCore/OurAppDestination.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace nimbra {

// One of the maker's other applications as the service lists them; identified in lists by `id`.
struct PromotedApp {
    QString id;
    QString project;
    QString name;
    QString shortDescription;
    QStringList platforms;
    std::optional<QUrl> iconURL = std::nullopt;
    std::optional<QUrl> headerURL = std::nullopt;
    std::optional<QUrl> appStoreURL = std::nullopt;
    std::optional<QUrl> testflightURL = std::nullopt;
    std::optional<QUrl> websiteURL = std::nullopt;
    std::optional<QString> bundleID = std::nullopt;
    std::optional<QUrl> appStoreClickURL = std::nullopt;
    std::optional<QUrl> testflightClickURL = std::nullopt;
    std::optional<QUrl> websiteClickURL = std::nullopt;

    // The App Store page, else the TestFlight page, else the website.
    std::optional<QUrl> primaryURL() const;
    // The address of exactly that destination; never another destination's.
    std::optional<QUrl> url(OurAppDestination destination) const;
    std::optional<QUrl> clickURL(OurAppDestination destination) const;
    // Whether this entry is the running application; an absent or empty identifier never matches.
    bool isThisApp(const std::optional<QString>& runningBundleID) const;

    // A URL that does not read as one fails the whole record.
    QJsonObject toJson() const;
    static json::Decoded<PromotedApp> fromJson(const QJsonObject& object);

    bool operator==(const PromotedApp&) const = default;
};

} // namespace nimbra
