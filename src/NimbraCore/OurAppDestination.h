#pragma once

#include <QString>

#include <optional>

namespace nimbra {

// Where a promoted application can be opened.
enum class OurAppDestination { appStore, testFlight, website };

QString rawValue(OurAppDestination destination);
// The button label: "App Store", "TestFlight", "Website".
QString title(OurAppDestination destination);
// Exactly the raw texts ("appstore", "testflight", "website"), case-sensitive.
std::optional<OurAppDestination> ourAppDestinationFromRawValue(QStringView text);

} // namespace nimbra
