#pragma once

#include "NimbraTransport/CancelToken.h"
#include "NimbraTransport/NimbraRequest.h"
#include "NimbraTransport/TransportFailure.h"
#include "NimbraTransport/TransportResponse.h"

#include <QCoro/QCoroTask>
#include <QIODevice>

#include <expected>
#include <memory>

namespace nimbra {

// The seam under the service client: sends one finished request, hands back the raw answer.
class NimbraTransport {
public:
    virtual ~NimbraTransport() = default;

    // With `upload`, the request's body is the device's content from its current position; the
    // request then carries its own Content-Length.
    virtual QCoro::Task<std::expected<TransportResponse, TransportFailure>> send(NimbraRequest request,
                                                                                 std::shared_ptr<QIODevice> upload,
                                                                                 CancelToken cancel) = 0;
};

} // namespace nimbra
