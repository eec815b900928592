#include "NimbraDevice/NetworkInformationPathMonitor.h"

#include "NimbraCore/QueuedCall.h"

#include <QCoreApplication>
#include <QNetworkInformation>

namespace nimbra {

namespace {

bool isSatisfied()
{
    const QNetworkInformation* information = QNetworkInformation::instance();
    return !information || information->reachability() != QNetworkInformation::Reachability::Disconnected;
}

} // namespace

NetworkInformationPathMonitor::~NetworkInformationPathMonitor() { cancel(); }

void NetworkInformationPathMonitor::start(std::function<void(bool satisfied)> handler)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return;
    // QNetworkInformation belongs to the application thread; the context object lives there too.
    auto* context = new QObject;
    context->moveToThread(application->thread());
    m_context = context;
    auto cancelled = m_cancelled;
    const auto report = [handler = std::move(handler), cancelled](bool satisfied) {
        if (!cancelled->load())
            handler(satisfied);
    };
    nimbra::queueCall(context, [context, report] {
        if (!QNetworkInformation::instance())
            QNetworkInformation::loadDefaultBackend();
        if (const QNetworkInformation* information = QNetworkInformation::instance()) {
            QObject::connect(information, &QNetworkInformation::reachabilityChanged, context,
                             [report](QNetworkInformation::Reachability reachability) {
                                 report(reachability != QNetworkInformation::Reachability::Disconnected);
                             });
        }
        report(isSatisfied());
    });
}

void NetworkInformationPathMonitor::cancel()
{
    m_cancelled->store(true);
    if (m_context)
        m_context->deleteLater();
}

} // namespace nimbra
