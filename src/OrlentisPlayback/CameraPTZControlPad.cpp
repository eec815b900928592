#include "OrlentisPlayback/CameraPTZControlPad.h"
#include "OrlentisDesign/ElidedLabel.h"

#include "OrlentisPlayback/CameraPTZController.h"
#include "OrlentisPlayback/PTZButtonFace.h"
#include "OrlentisPlayback/PTZHoldButton.h"
#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/SymbolIcon.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace orlentis {

namespace {

QString menuText(const QString& text)
{
    QString escaped = text;
    return escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// A round button that fires once (home, presets).
class PTZTapButton : public QToolButton {
public:
    PTZTapButton(QString symbol, const QString& label, int diameter, QWidget* parent)
        : QToolButton(parent)
        , m_symbol(std::move(symbol))
    {
        setFixedSize(diameter, diameter);
        setAccessibleName(label);
        // Read from the tooltip, a screen reader would say its markup.
        setPlainToolTip(*this, label);
        setAutoRaise(true);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        PTZButtonFace::paint(painter, QRectF(rect()), m_symbol, isDown());
    }

private:
    QString m_symbol;
};

// The empty centre of a pad without a home position.
class DarkDot : public QWidget {
public:
    DarkDot(int diameter, QWidget* parent) : QWidget(parent) { setFixedSize(diameter, diameter); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, int(0.35 * 255)));
        painter.drawEllipse(QRectF(rect()));
    }
};

} // namespace

CameraPTZControlPad::CameraPTZControlPad(CameraPTZController& ptz, bool compact, QWidget* parent)
    : QWidget(parent)
    , m_ptz(&ptz)
    , m_compact(compact)
{
    setObjectName(QStringLiteral("ptzControlPad"));
    setAccessibleName(QStringLiteral("Pan, Tilt and Zoom"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(&ptz, &CameraPTZController::changed, this, &CameraPTZControlPad::rebuild);
    rebuild();
}

void CameraPTZControlPad::rebuild()
{
    if (!m_ptz)
        return;
    // Only a change of what is shown rebuilds: a move under way must not lose its held button.
    const auto shown = std::make_pair(m_ptz->capabilities(), m_ptz->errorMessage());
    if (m_content && shown == m_shown)
        return;
    m_shown = shown;
    // The button that held the focus keeps it: its namesake on the new pad takes it over.
    QWidget* focused = QApplication::focusWidget();
    const QString focusedLabel = m_content && m_content->isAncestorOf(focused) ? focused->accessibleName() : QString();
    // Held buttons release as they go (hide); the old buttons are deleted on a later turn, since
    // the change may come from a press on one of them.
    if (m_content) {
        m_content->hide();
        m_content->setParent(nullptr);
        m_content->deleteLater();
    }
    // Once the new pad shows, a turn later; focus the person moved meanwhile stays where it went.
    if (!focusedLabel.isEmpty()) {
        QMetaObject::invokeMethod(this, [this, focusedLabel, away = QPointer<QWidget>(QApplication::focusWidget())] {
            if (!m_content || !m_content->isVisible() || QApplication::focusWidget() != away.data())
                return;
            for (auto* button : m_content->findChildren<QAbstractButton*>()) {
                if (button->accessibleName() == focusedLabel && button->isEnabled()) {
                    button->setFocus(Qt::OtherFocusReason);
                    break;
                }
            }
        }, Qt::QueuedConnection);
    }
    m_content = new QWidget(this);
    layout()->addWidget(m_content);
    const auto capabilities = m_ptz->capabilities();
    if (!capabilities) {
        m_content->hide();
        return;
    }
    const Metrics size = metrics(m_compact);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    if (const auto& error = m_ptz->errorMessage()) {
        m_banner = new QLabel(m_content);
        m_banner->setObjectName(QStringLiteral("ptzErrorBanner"));
        m_banner->setTextFormat(Qt::PlainText);
        m_banner->setText(*error);
        m_banner->setWordWrap(true);
        m_banner->setMaximumWidth(280);
        m_banner->setFont(Appearance::font(TextStyle::caption, font()));
        m_banner->setStyleSheet(QStringLiteral("QLabel { color: white; background: rgba(255, 59, 48, 191); border-radius: 8px;"
                                               " padding: 6px 10px; }"));
        m_banner->installEventFilter(this);
        column->addWidget(m_banner, 0, Qt::AlignRight);
    } else {
        m_banner = nullptr;
    }
    auto* row = new QHBoxLayout;
    row->setSpacing(size.padSpacing);
    row->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    QPointer<CameraPTZController> ptz = m_ptz;
    const auto hold = [&](const QString& symbol, const QString& label, PTZVector vector) {
        return new PTZHoldButton(symbol, label, size.diameter, [ptz, vector] {
            if (ptz)
                ptz->setVelocity(vector);
        }, [ptz] {
            if (ptz)
                ptz->stop();
        }, m_content);
    };
    if (capabilities->canPanTilt) {
        auto* grid = new QGridLayout;
        grid->setSpacing(4);
        for (int r = 0; r < 3; ++r) {
            grid->setRowMinimumHeight(r, size.diameter);
            grid->setColumnMinimumWidth(r, size.diameter);
        }
        grid->addWidget(hold(QStringLiteral("chevron.up"), QStringLiteral("Tilt Up"), {0, 1, 0}), 0, 1);
        grid->addWidget(hold(QStringLiteral("chevron.left"), QStringLiteral("Pan Left"), {-1, 0, 0}), 1, 0);
        grid->addWidget(hold(QStringLiteral("chevron.right"), QStringLiteral("Pan Right"), {1, 0, 0}), 1, 2);
        grid->addWidget(hold(QStringLiteral("chevron.down"), QStringLiteral("Tilt Down"), {0, -1, 0}), 2, 1);
        if (capabilities->hasHome) {
            auto* home = new PTZTapButton(QStringLiteral("house"), QStringLiteral("Home Position"), size.diameter, m_content);
            connect(home, &QAbstractButton::clicked, this, [ptz] {
                if (ptz)
                    ptz->goHome();
            });
            grid->addWidget(home, 1, 1);
        } else {
            grid->addWidget(new DarkDot(size.diameter, m_content), 1, 1);
        }
        row->addLayout(grid);
    }
    auto* zoom = new QVBoxLayout;
    zoom->setSpacing(size.zoomSpacing);
    zoom->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    if (capabilities->hasPresets || capabilities->hasHome) {
        auto* presets = new PTZTapButton(QStringLiteral("list.bullet"), QStringLiteral("Presets"), size.diameter, m_content);
        presets->setObjectName(QStringLiteral("ptzPresetsButton"));
        auto* menu = new QMenu(presets);
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { fillPresetsMenu(*menu); });
        presets->setMenu(menu);
        presets->setPopupMode(QToolButton::InstantPopup);
        zoom->addWidget(presets);
    }
    if (capabilities->canZoom) {
        zoom->addWidget(hold(QStringLiteral("plus.magnifyingglass"), QStringLiteral("Zoom In"), {0, 0, 1}));
        zoom->addWidget(hold(QStringLiteral("minus.magnifyingglass"), QStringLiteral("Zoom Out"), {0, 0, -1}));
    }
    row->addLayout(zoom);
    column->addLayout(row);
}

void CameraPTZControlPad::fillPresetsMenu(QMenu& menu)
{
    menu.clear();
    if (!m_ptz)
        return;
    const auto capabilities = m_ptz->capabilities().value_or(PTZCapabilities::none());
    QPointer<CameraPTZController> ptz = m_ptz;
    if (capabilities.hasHome) {
        menu.addAction(SymbolIcon::icon(QStringLiteral("house"), palette().color(QPalette::WindowText)), QStringLiteral("Home Position"),
                       this, [ptz] {
                           if (ptz)
                               ptz->goHome();
                       });
    }
    if (!capabilities.hasPresets)
        return;
    menu.addSection(QStringLiteral("Presets"));
    if (m_ptz->presets().isEmpty()) {
        auto* note = menu.addAction(m_ptz->isLoadingPresets() ? QStringLiteral("Loading…") : QStringLiteral("No Presets"));
        note->setEnabled(false);
    }
    for (const auto& preset : m_ptz->presets()) {
        // A preset's name comes from the camera: shown as it is, "&" not taken as a mnemonic.
        auto* action = menu.addAction(menuText(preset.name), this, [ptz, preset] {
            if (ptz)
                ptz->goToPreset(preset);
        });
        action->setToolTip(plainToolTip(preset.name));
        action->setData(preset.id);
    }
    menu.addSeparator();
    menu.addAction(SymbolIcon::icon(QStringLiteral("arrow.clockwise"), palette().color(QPalette::WindowText)),
                   QStringLiteral("Refresh Presets"), this, [ptz] {
                       if (ptz)
                           ptz->refreshPresets();
                   });
}

bool CameraPTZControlPad::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_banner && event->type() == QEvent::MouseButtonRelease && m_ptz) {
        m_ptz->clearError();
        return true;
    }
    return false;
}

} // namespace orlentis
