#pragma once

#include "NimbraCore/OurAppDestination.h"

#include <QString>
#include <QUrl>

#include <optional>
#include <variant>

namespace nimbra {

// One offer of a promoted application: where it leads and what the view does when it is picked.
struct OurAppAction {
    // The store's product sheet where the platform has one, else `fallback`.
    struct StoreSheet {
        QString productID;
        QUrl fallback;
        bool operator==(const StoreSheet&) const = default;
    };
    // Opens `url`; when the system does not accept it, `fallback` where there is one.
    struct Open {
        QUrl url;
        std::optional<QUrl> fallback;
        bool operator==(const Open&) const = default;
    };
    // Opens `url`; when the system does not accept it, shows `code` as a QR code, `shownURL` under it.
    struct OpenOrShowCode {
        QUrl url;
        QUrl code;
        QUrl shownURL;
        bool operator==(const OpenOrShowCode&) const = default;
    };
    // Only shows `code` as a QR code with `shownURL` under it.
    struct QRCode {
        QUrl code;
        QUrl shownURL;
        bool operator==(const QRCode&) const = default;
    };
    using Kind = std::variant<StoreSheet, Open, OpenOrShowCode, QRCode>;

    OurAppDestination destination;
    Kind kind;

    OurAppDestination id() const { return destination; }
    // The button label: "App Store", "TestFlight" or "Website".
    QString title() const { return nimbra::title(destination); }
    // Every kind but a QR code is reported to the service when handed to the system.
    bool reportsTap() const { return !std::holds_alternative<QRCode>(kind); }

    bool operator==(const OurAppAction&) const = default;
};

} // namespace nimbra
