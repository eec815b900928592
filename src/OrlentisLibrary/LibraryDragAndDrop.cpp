#include "OrlentisLibrary/LibraryDragAndDrop.h"

#include "CameraPersistence/LibraryFolderCatalog.h"
#include "NimbraCore/ProcessWide.h"
#include "NimbraCore/UuidText.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QMimeData>
#include <QWidget>

namespace orlentis {

namespace {

std::function<bool(const QDropEvent*)>& localDragPredicate()
{
    using Predicate = std::function<bool(const QDropEvent*)>;
    static nimbra::ProcessWide<Predicate> predicate(
        [] { return std::make_shared<Predicate>([](const QDropEvent* event) { return event->source() != nullptr; }); });
    return *predicate;
}

// The 36-character form with hyphens, in either case; braces and other forms are not ours.
std::optional<QUuid> strictUuid(const QString& text)
{
    if (text.size() != 36)
        return std::nullopt;
    const QUuid uuid = QUuid::fromString(text);
    if (uuid.isNull() && text != QStringLiteral("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return uuid;
}

} // namespace

QByteArray LibraryDragItem::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("recordID"), nimbra::uuidText(recordID));
    object.insert(QStringLiteral("kind"), rawValue(kind));
    object.insert(QStringLiteral("isFolder"), isFolder);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<LibraryDragItem> LibraryDragItem::fromJson(const QByteArray& payload)
{
    if (payload.isEmpty() || payload.size() > kMaximumPayloadBytes)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(payload, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue recordID = object.value(QStringLiteral("recordID"));
    const QJsonValue kind = object.value(QStringLiteral("kind"));
    const QJsonValue isFolder = object.value(QStringLiteral("isFolder"));
    if (!recordID.isString() || !kind.isString() || !isFolder.isBool())
        return std::nullopt;
    const std::optional<QUuid> id = strictUuid(recordID.toString());
    const std::optional<LibraryItemKind> itemKind = libraryItemKindFromRawValue(kind.toString());
    if (!id || !itemKind)
        return std::nullopt;
    return LibraryDragItem{*id, *itemKind, isFolder.toBool()};
}

QMimeData* LibraryDragItem::makeMimeData() const
{
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kMimeType), toJson());
    return data;
}

QList<LibraryDragItem> LibraryDragItem::items(const QMimeData* data)
{
    if (!data || !data->hasFormat(QString::fromLatin1(kMimeType)))
        return {};
    if (const auto item = fromJson(data->data(QString::fromLatin1(kMimeType))))
        return {*item};
    return {};
}

bool LibraryFolderDrop::canAccept(const QList<LibraryDragItem>& items) const
{
    if (items.size() != 1 || !folders)
        return false;
    const std::optional<LibraryFolder> destination = folders->folder(destinationID);
    if (!destination)
        return false;
    const LibraryDragItem& item = items.front();
    if (item.kind != destination->kind)
        return false;
    if (item.isFolder) {
        const std::optional<LibraryFolder> dragged = folders->folder(item.recordID);
        if (!dragged || dragged->kind != destination->kind)
            return false;
        if (dragged->parentID == destinationID)
            return false;
        return folders->canMove(item.recordID, destinationID);
    }
    const QSet<QUuid>& known = destination->kind == LibraryItemKind::groups ? groupIDs : cameraIDs;
    if (!known.contains(item.recordID))
        return false;
    return folders->folderID(item.recordID, destination->kind) != destinationID;
}

std::expected<bool, LibraryFolderError> LibraryFolderDrop::perform(const QList<LibraryDragItem>& items) const
{
    if (items.isEmpty() || !canAccept(items))
        return false;
    const LibraryDragItem& item = items.front();
    const auto moved = item.isFolder ? folders->move(item.recordID, destinationID)
                                     : folders->move(QSet<QUuid>{item.recordID}, item.kind, destinationID);
    if (!moved)
        return std::unexpected(moved.error());
    return true;
}

LibraryDropTarget::LibraryDropTarget(QWidget* widget, LibraryFolderDrop drop,
                                     std::function<void(const LibraryFolderError&)> onError)
    : QObject(widget)
    , m_drop(std::move(drop))
    , m_onError(std::move(onError))
{
    widget->setAcceptDrops(true);
    widget->installEventFilter(this);
}

void LibraryDropTarget::setLocalDragPredicate(std::function<bool(const QDropEvent*)> predicate)
{
    localDragPredicate() = predicate ? std::move(predicate)
                                     : [](const QDropEvent* event) { return event->source() != nullptr; };
}

QList<LibraryDragItem> LibraryDropTarget::acceptableItems(const QDropEvent* event) const
{
    // A drag of another program never reaches the catalog, whatever it carries.
    if (!localDragPredicate()(event))
        return {};
    QList<LibraryDragItem> items = LibraryDragItem::items(event->mimeData());
    if (!m_drop.canAccept(items))
        return {};
    return items;
}

bool LibraryDropTarget::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        const bool acceptable = !acceptableItems(drag).isEmpty();
        setTargeted(acceptable);
        if (acceptable) {
            drag->setDropAction(Qt::MoveAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        return true;
    }
    case QEvent::DragLeave:
        setTargeted(false);
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        setTargeted(false);
        // Checked again: the catalogs may have changed while the drag ran its own event loop.
        const QList<LibraryDragItem> items = acceptableItems(drop);
        if (items.isEmpty()) {
            drop->ignore();
            return true;
        }
        const auto performed = m_drop.perform(items);
        if (!performed) {
            drop->ignore();
            if (m_onError)
                m_onError(performed.error());
            return true;
        }
        // Move, but the source has nothing to delete: the catalog already holds the result.
        drop->setDropAction(Qt::MoveAction);
        drop->accept();
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void LibraryDropTarget::setTargeted(bool targeted)
{
    if (m_isTargeted == targeted)
        return;
    m_isTargeted = targeted;
    Q_EMIT targetedChanged();
}

} // namespace orlentis
