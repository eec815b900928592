#include "CameraPersistence/CatalogGenerations.h"

#include "CameraSupport/AppLog.h"

namespace orlentis {

CatalogGenerations::CatalogGenerations(std::function<void()> lastErrorChanged)
    : m_lastErrorChanged(std::move(lastErrorChanged))
{
}

void CatalogGenerations::setLastError(std::optional<StoreError> error)
{
    if (error == m_lastError)
        return;
    m_lastError = std::move(error);
    if (m_lastErrorChanged)
        m_lastErrorChanged();
}

bool CatalogGenerations::rebind(SpaceStore& bound, const SpaceStore& store)
{
    if (store.spaceID == bound.spaceID)
        return false;
    bound = store;
    ++m_bindGeneration;
    ++m_editGeneration;
    // Nothing shown now rests on a write still under way for the Space left.
    m_restoredThrough = m_writeSequence;
    setLastError(std::nullopt);
    return true;
}

void CatalogGenerations::reportWrite(const std::expected<void, StoreError>& result, std::uint64_t bind,
                                     nimbra::NimbraLogger& logger, const QString& persisted, const QString& failed,
                                     std::source_location location)
{
    if (result)
        logger.debug(persisted, location);
    else
        logger.error(failed + AppLog::describe(result.error()), result.error().errorInfo(), location);
    if (isBound(bind))
        setLastError(result ? std::nullopt : std::optional(result.error()));
}

} // namespace orlentis
