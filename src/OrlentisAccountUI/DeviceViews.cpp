#include "OrlentisAccountUI/DeviceViews.h"

#include "OrlentisAccountUI/AccountModel.h"
#include "OrlentisAccountUI/EnterpriseAdministration.h"
#include "OrlentisAccountUI/EnterpriseDeviceControls.h"
#include "OrlentisAccounts/DeviceName.h"
#include "NimbraCore/UnicodeText.h"
#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/DesignAlert.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/DisabledReason.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/PageFocus.h"
#include "OrlentisDesign/SettingsButtonRow.h"
#include "OrlentisDesign/SettingsNotice.h"
#include "OrlentisDesign/SymbolIcon.h"
#include "OrlentisDesign/SymbolView.h"
#include "OrlentisDesign/WorkspaceButton.h"
#include "OrlentisDesign/WorkspacePage.h"
#include "OrlentisDesign/WorkspacePageHeader.h"
#include "OrlentisDesign/WorkspacePanel.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMainWindow>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <cmath>

namespace orlentis {

namespace deviceText {

namespace {

// The first grapheme of `word` when it starts with a letter.
std::optional<QString> firstLetter(const QString& word)
{
    if (word.isEmpty() || !word.at(0).isLetter())
        return std::nullopt;
    return nimbra::truncatedToGraphemes(word, 1);
}

QString counted(qint64 count, const char* unit)
{
    return QStringLiteral("%1 %2%3").arg(count).arg(QLatin1String(unit)).arg(count == 1 ? QString() : QStringLiteral("s"));
}

} // namespace

std::optional<QString> avatarInitials(const QString& name)
{
    const QStringList words = name.simplified().split(u' ', Qt::SkipEmptyParts);
    QStringList letters;
    for (const QString& word : words) {
        if (auto letter = firstLetter(word))
            letters.append(*letter);
    }
    if (letters.isEmpty())
        return std::nullopt;
    QString initials = letters.first();
    if (letters.size() > 1)
        initials += letters.last();
    return initials.toUpper();
}

QString deviceSymbol(const QString& platform)
{
    if (platform == u"Mac")
        return QStringLiteral("laptopcomputer");
    if (platform == u"iPhone")
        return QStringLiteral("iphone");
    if (platform == u"iPad")
        return QStringLiteral("ipad");
    if (platform == u"Apple TV")
        return QStringLiteral("appletv");
    if (platform == u"Apple Vision Pro")
        return QStringLiteral("visionpro");
    return QStringLiteral("display");
}

QString relativeDate(const nimbra::Date& date, const nimbra::Date& now)
{
    const double delta = date.secondsSinceReferenceDate() - now.secondsSinceReferenceDate();
    const bool past = delta < 0;
    const qint64 seconds = qint64(std::floor(std::abs(delta)));
    const auto phrase = [past](qint64 count, const char* unit, const char* lastName, const char* nextName) {
        if (count == 1 && lastName)
            return QLatin1String(past ? lastName : nextName).toString();
        const QString amount = counted(count, unit);
        return past ? amount + QStringLiteral(" ago") : QStringLiteral("in ") + amount;
    };
    if (seconds < 1)
        return QStringLiteral("now");
    if (seconds < 60)
        return phrase(seconds, "second", nullptr, nullptr);
    if (seconds < 3600)
        return phrase(seconds / 60, "minute", nullptr, nullptr);
    if (seconds < 86'400)
        return phrase(seconds / 3600, "hour", nullptr, nullptr);
    const qint64 days = seconds / 86'400;
    if (days < 7)
        return phrase(days, "day", "yesterday", "tomorrow");
    if (days < 30)
        return phrase(days / 7, "week", "last week", "next week");
    if (days < 365)
        return phrase(days / 30, "month", "last month", "next month");
    return phrase(days / 365, "year", "last year", "next year");
}

QString seenText(const nimbra::Date& date, const nimbra::Date& now)
{
    return QStringLiteral("Seen ") + relativeDate(date, now);
}

QString rowDetail(const DeviceInventory::Device& device, bool isThisDevice, const nimbra::Date& now)
{
    if (isThisDevice)
        return QStringLiteral("This device");
    if (const auto seen = device.lastSeenDate())
        return seenText(*seen, now);
    return device.platform;
}

QString pageSubtitle(const DeviceInventory::Device& device, bool isThisDevice, const nimbra::Date& now)
{
    if (isThisDevice)
        return device.platform + QStringLiteral(" · This device");
    if (const auto seen = device.lastSeenDate())
        return device.platform + QStringLiteral(" · ") + seenText(*seen, now);
    return device.platform;
}

} // namespace deviceText

namespace {

QCoro::Task<void> renameDetached(QPointer<AccountModel> model, QString name)
{
    if (model)
        co_await model->renameThisDevice(std::move(name));
}

QCoro::Task<void> removeDetached(QPointer<AccountModel> model, QString deviceID, QPointer<QObject> page,
                                 std::function<void()> onBack)
{
    if (!model)
        co_return;
    const bool removed = co_await model->remove(std::move(deviceID));
    if (removed && page && onBack)
        onBack();
}

} // namespace

// MARK: Avatar

AccountAvatar::AccountAvatar(const QString& name, bool dimmed, int size, QWidget* parent)
    : QWidget(parent), m_initials(deviceText::avatarInitials(name)), m_dimmed(dimmed), m_size(size)
{
    setFixedSize(size, size);
    setAccessibleName(QString()); // decoration: the name beside it says who it is
}

void AccountAvatar::setName(const QString& name, bool dimmed)
{
    m_initials = deviceText::avatarInitials(name);
    m_dimmed = dimmed;
    update();
}

void AccountAvatar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_dimmed ? 0.55 : 1.0);
    const QRectF box(0, 0, m_size, m_size);
    QLinearGradient gradient(box.topLeft(), box.bottomLeft());
    if (m_initials) {
        QColor top = LibraryPalette::accent();
        top.setAlphaF(0.72);
        gradient.setColorAt(0, top);
        gradient.setColorAt(1, LibraryPalette::accent());
    } else {
        gradient.setColorAt(0, QColor::fromRgbF(0.7f, 0.7f, 0.7f));
        gradient.setColorAt(1, QColor::fromRgbF(0.52f, 0.52f, 0.52f));
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(box);
    if (m_initials) {
        QFont font = Appearance::font(TextStyle::body, this->font(), QFont::DemiBold);
        font.setPixelSize(std::max(1, int(std::lround(m_size * 0.38))));
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(box, Qt::AlignCenter, *m_initials);
    } else {
        const qreal glyph = m_size * 0.44;
        const QRectF glyphBox((m_size - glyph) / 2, (m_size - glyph) / 2, glyph, glyph);
        SymbolIcon::paint(painter, glyphBox, QStringLiteral("person.fill"), Qt::white);
    }
}

// MARK: Device row

QWidget* makeDeviceRow(const DeviceInventory::Device& device, bool isThisDevice, std::function<void()> open)
{
    auto* row = new SettingsButtonRow(device.name, deviceText::rowDetail(device, isThisDevice, nimbra::Date::now()),
                                      deviceText::deviceSymbol(device.platform), LibraryPalette::accent(),
                                      SettingsRowRole::none, std::nullopt, SettingsRowAccessory::disclosure,
                                      std::move(open));
    row->setObjectName(QStringLiteral("deviceRow"));
    row->setProperty("deviceID", device.id);
    row->setAccessibleName(device.name);
    return row;
}

// MARK: Name editor

DeviceNameEditor::DeviceNameEditor(AccountModel& model, QWidget* parent)
    : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("deviceNameEditor"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* line = new QHBoxLayout;
    line->setSpacing(12);
    m_field = new QLineEdit;
    m_field->setObjectName(QStringLiteral("deviceNameField"));
    m_field->setAccessibleName(QStringLiteral("Name"));
    m_field->setMinimumHeight(30);
    m_save = new WorkspaceButton(QStringLiteral("Save"), WorkspaceButtonRole::prominent);
    m_save->setObjectName(QStringLiteral("deviceNameSave"));
    // A click on Save leaves the focus in the name: taking it, Save would hold the focus as it
    // goes, and a screen reader would be left on a button no longer shown.
    m_save->setFocusPolicy(Qt::TabFocus);
    line->addWidget(m_field, 1);
    line->addWidget(m_save);
    column->addLayout(line);

    m_messageRow = new QWidget;
    auto* messageLine = new QHBoxLayout(m_messageRow);
    messageLine->setContentsMargins(0, 0, 0, 0);
    messageLine->setSpacing(6);
    auto* glyph = new SymbolView(QStringLiteral("exclamationmark.circle.fill"), TextStyle::footnote);
    glyph->setColor(Appearance::shared().systemRed());
    m_message = new DesignLabel(QString(), TextStyle::footnote);
    m_message->setColor(Appearance::shared().systemRed());
    m_message->setWrapping(true);
    messageLine->addWidget(glyph, 0, Qt::AlignTop);
    messageLine->addWidget(m_message, 1);
    column->addWidget(m_messageRow);

    m_seenCustomName = m_model.customDeviceName();
    m_field->setText(m_model.unsavedDeviceName().value_or(m_seenCustomName));
    m_field->installEventFilter(this);
    connect(m_field, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(m_field, &QLineEdit::returnPressed, this, [this] { save(); });
    // Leaving the field (Tab, a click elsewhere) keeps the name as typed, as Return does: a name
    // typed and left must not be dropped without a word.
    connect(m_field, &QLineEdit::editingFinished, this, [this] { save(); });
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    connect(&m_model, &AccountModel::changed, this, [this](AccountModel::Property property) {
        if (property == AccountModel::Property::customDeviceName && m_model.customDeviceName() != m_seenCustomName) {
            // A name applied elsewhere replaces what is being typed.
            m_seenCustomName = m_model.customDeviceName();
            m_field->setText(m_seenCustomName);
        }
        refresh();
    });
    refresh();
}

std::optional<QString> DeviceNameEditor::validationMessage() const
{
    const QString name = m_field->text();
    if (DeviceName::trimmed(name).isEmpty())
        return std::nullopt;
    return DeviceName::validationMessage(name);
}

void DeviceNameEditor::refresh()
{
    m_field->setPlaceholderText(m_model.systemDeviceName());
    const bool differs = DeviceName::trimmed(m_field->text()) != m_model.customDeviceName();
    const auto message = validationMessage();
    const bool saveEnabled = m_model.activity() == AccountModel::Activity::idle && !message;
    // Tab from the field lands on Save just as leaving the field saves the name, and Save goes:
    // the focus moves on within the page, never along the window to the toolbar.
    if (QApplication::focusWidget() == m_save && (!differs || !saveEnabled)) {
        QWidget* next = PageFocus::nextControl(m_save, pageArea());
        // The page's last control: round to the page's first stop, as Tab from the name goes when
        // Save is hidden. Back on the name, the Tab that left it would not have moved at all.
        if (!next)
            next = firstStop();
        if (next && next != m_field)
            next->setFocus(Qt::TabFocusReason);
        else
            m_field->setFocus(Qt::OtherFocusReason);
    }
    m_save->setVisible(differs);
    setEnabledSayingWhy(*m_save, saveEnabled, saveBlocker());
    m_messageRow->setVisible(differs && message.has_value());
    m_message->setText(message.value_or(QString()));
}

QWidget* DeviceNameEditor::pageArea() const
{
    const auto* main = qobject_cast<const QMainWindow*>(window());
    return main && main->centralWidget() ? main->centralWidget() : window();
}

bool DeviceNameEditor::eventFilter(QObject* watched, QEvent* event)
{
    // Tab from the name when it is the page's last control (its Save shown only for a changed
    // name): Qt would hand the focus along the window to the toolbar, where the next Space
    // switches workspace. It goes round to the page's first control instead.
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            // Leaving the field keeps the name; kept before the focus moves, its Save is gone
            // already. Otherwise Tab stops on Save, the name is kept as the field loses the focus,
            // and Save hides under the focus: a screen reader is left on a 0×0 "Save".
            save();
            if (!PageFocus::nextControl(m_field, pageArea())) {
                if (QWidget* first = firstStop()) {
                    first->setFocus(Qt::TabFocusReason);
                    return true;
                }
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

QWidget* DeviceNameEditor::firstStop() const
{
    QWidget* area = pageArea();
    for (QWidget* widget = window()->nextInFocusChain(); widget && widget != window(); widget = widget->nextInFocusChain()) {
        if (area->isAncestorOf(widget) && widget->isVisible() && widget->isEnabled()
            && (widget->focusPolicy() & Qt::TabFocus) && !qobject_cast<QAbstractScrollArea*>(widget))
            return widget;
    }
    return nullptr;
}

std::optional<QString> DeviceNameEditor::saveBlocker() const
{
    if (auto message = validationMessage())
        return message;
    if (m_model.activity() != AccountModel::Activity::idle)
        return kBusy;
    return std::nullopt;
}

void DeviceNameEditor::save()
{
    if (DeviceName::trimmed(m_field->text()) == m_model.customDeviceName() || validationMessage()
        || m_model.activity() != AccountModel::Activity::idle)
        return;
    renameDetached(QPointer<AccountModel>(&m_model), m_field->text());
}

void DeviceNameEditor::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (QCoreApplication::closingDown())
        return;
    save();
    const bool kept = DeviceName::trimmed(m_field->text()) == m_model.customDeviceName() || !saveBlocker();
    m_model.setUnsavedDeviceName(kept ? std::nullopt : std::optional(m_field->text()));
}

// MARK: Device page

DeviceDetailView::DeviceDetailView(AccountModel& model, QString deviceID, bool corporateFleet,
                                   std::function<void()> onBack, QWidget* parent)
    : QWidget(parent), m_model(model), m_deviceID(std::move(deviceID)), m_corporateFleet(corporateFleet),
      m_onBack(std::move(onBack))
{
    setObjectName(QStringLiteral("deviceDetailView"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    connect(&m_model, &AccountModel::changed, this, [this] { scheduleRender(); });
    render();
}

std::optional<DeviceInventory::Device> DeviceDetailView::device() const
{
    if (m_corporateFleet) {
        for (const auto& device : m_model.enterprise().devices()) {
            if (device.id == m_deviceID)
                return device;
        }
        return std::nullopt;
    }
    if (!m_model.inventory())
        return std::nullopt;
    return m_model.inventory()->device(m_deviceID);
}

bool DeviceDetailView::isThisDevice() const
{
    return m_model.device() && m_model.device()->id == m_deviceID;
}

void DeviceDetailView::scheduleRender()
{
    if (m_renderScheduled)
        return;
    m_renderScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_renderScheduled = false;
        render();
    });
}

// What the page's controls depend on beyond the enabled state; the page is rebuilt only when it changes.
QString DeviceDetailView::renderKey() const
{
    const auto shown = device();
    if (!shown)
        return QStringLiteral("removed");
    return QStringList{shown->name, shown->platform, shown->lastSeenAt, isThisDevice() ? u"this"_qs : u"other"_qs,
                       m_model.isSignedIn() ? u"in"_qs : u"out"_qs}
        .join(u'\n');
}

void DeviceDetailView::render()
{
    const bool enabled = m_model.activity() == AccountModel::Activity::idle && m_model.isSignedIn();
    if (m_remove)
        m_remove->setEnabled(enabled);
    if (m_confirmation) {
        if (auto* button = m_confirmation->property("removeButton").value<QAbstractButton*>())
            button->setEnabled(enabled);
    }
    const QString key = renderKey();
    if (m_page && key == m_renderedKey)
        return;
    m_renderedKey = key;
    if (m_page) {
        m_page->hide();
        m_page->deleteLater();
    }

    auto* page = new WorkspacePage(820);
    page->setObjectName(QStringLiteral("devicePage"));
    m_page = page;
    m_layout->addWidget(page);
    const auto back = [this] {
        if (m_onBack)
            m_onBack();
    };
    const auto shown = device();
    if (!shown) {
        page->addWidget(new WorkspacePageHeader(QStringLiteral("Device Removed"),
                                                QStringLiteral("This device is no longer in your account."),
                                                QStringLiteral("questionmark.square.dashed"), back,
                                                QStringLiteral("Account")));
        return;
    }
    const bool thisDevice = isThisDevice();
    page->addWidget(new WorkspacePageHeader(shown->name,
                                            deviceText::pageSubtitle(*shown, thisDevice, nimbra::Date::now()),
                                            deviceText::deviceSymbol(shown->platform), back, QStringLiteral("Account")));
    if (!m_model.isSignedIn())
        page->addWidget(new SettingsNotice(QStringLiteral("Sign in again to manage this device."), std::nullopt,
                                           QStringLiteral("person.crop.circle.badge.exclamationmark"),
                                           Appearance::shared().systemOrange()));
    if (thisDevice) {
        auto* panel = new WorkspacePanel(QStringLiteral("Name"),
                                         QStringLiteral("How this device appears in your account and on your other "
                                                        "devices."));
        panel->addWidget(new DeviceNameEditor(m_model));
        page->addWidget(panel);
    } else {
        auto* panel = new WorkspacePanel(QStringLiteral("Name"));
        auto* text = new DesignLabel(QStringLiteral("Each device is named on itself. To rename this one, open "
                                                    "Settings › Account on that ")
                                         + shown->platform + u'.',
                                     TextStyle::subheadline);
        text->setForeground(Foreground::secondary);
        text->setWrapping(true);
        panel->addWidget(text);
        page->addWidget(panel);
    }
    if (m_corporateFleet) {
        page->addWidget(new EnterpriseDeviceControls(m_model, *shown, thisDevice));
        return;
    }
    if (thisDevice)
        return;

    auto* panel = new WorkspacePanel(QString());
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(20);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* heading = new DesignLabel(QStringLiteral("Remove from Account"), TextStyle::headline);
    heading->setHeading(true);
    auto* detail = new DesignLabel(QStringLiteral("The device is signed out of your account the next time it "
                                                  "connects."),
                                   TextStyle::subheadline);
    detail->setForeground(Foreground::secondary);
    detail->setWrapping(true);
    texts->addWidget(heading);
    texts->addWidget(detail);
    line->addLayout(texts, 1);
    auto* remove = new WorkspaceButton(QStringLiteral("Remove Device…"), WorkspaceButtonRole::destructive);
    remove->setObjectName(QStringLiteral("removeDevice"));
    remove->setEnabled(enabled);
    connect(remove, &QPushButton::clicked, this, [this] { confirmRemoval(); });
    m_remove = remove;
    line->addWidget(remove, 0, Qt::AlignVCenter);
    panel->addWidget(row);
    page->addWidget(panel);
}

void DeviceDetailView::confirmRemoval()
{
    if (m_confirmation)
        return;
    auto* alert = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Remove this device from your account?"),
                                  QStringLiteral("The device is signed out of your account the next time it connects."),
                                  QMessageBox::NoButton, this);
    alert->setObjectName(QStringLiteral("removeDeviceConfirmation"));
    alert->setTextFormat(Qt::PlainText);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    auto* cancel = alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    auto* remove = alert->addButton(QStringLiteral("Remove Device"), QMessageBox::DestructiveRole);
    alert->setDefaultButton(cancel);
    DesignAlert::style(*alert);
    alert->setProperty("removeButton", QVariant::fromValue<QAbstractButton*>(remove));
    remove->setEnabled(m_model.activity() == AccountModel::Activity::idle && m_model.isSignedIn());
    connect(alert, &QMessageBox::finished, this, [this, alert, remove] {
        if (alert->clickedButton() != remove)
            return;
        removeDetached(QPointer<AccountModel>(&m_model), m_deviceID, QPointer<QObject>(this), [this] {
            if (m_onBack)
                m_onBack();
        });
    });
    m_confirmation = alert;
    alert->open();
}

} // namespace orlentis
