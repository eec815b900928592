#pragma once

#include "NimbraCore/AppPlatform.h"
#include "NimbraCore/OurAppAction.h"
#include "NimbraCore/PromotedApp.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace nimbra {

// The offer rules of the maker's other applications: which destinations a listed application is
// offered with on this device's platform, and how each is opened. Pure functions.
namespace OurApps {

// App Store, TestFlight, Website, each at most once and in that order; possibly none.
QList<OurAppAction> actions(const PromotedApp& app, AppPlatform platform, const std::optional<QString>& from);
// The click-counting URL with exactly one "from" item naming the showing application, appended
// after the other items; unchanged when `from` is absent or empty or the URL does not rebuild.
QUrl clickURL(const QUrl& url, const std::optional<QString>& from);
// The numeric product identifier: the last path component "id" + 1 to 20 ASCII digits.
std::optional<QString> appStoreID(const QUrl& url);
// An https address (any letter case) under the "macappstore" scheme; any other URL unchanged.
QUrl macAppStoreURL(const QUrl& url);
// The TV App Store's item address for a product identifier.
QUrl tvAppStoreURL(const QString& productID);

} // namespace OurApps

} // namespace nimbra
