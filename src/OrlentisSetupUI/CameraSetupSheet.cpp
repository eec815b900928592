#include "OrlentisSetupUI/CameraSetupSheet.h"

#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/DialogKeys.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/PageFocus.h"
#include "OrlentisDesign/WorkspaceButton.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace orlentis {

CameraSetupToolbar::CameraSetupToolbar(const QString& title, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("setup.toolbar"));
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(14, 10, 14, 10);
    m_layout->setSpacing(10);
    m_title = new DesignLabel(title, TextStyle::headline, this);
    m_title->setObjectName(QStringLiteral("setup.toolbar.title"));
    m_title->setHeading(true);
    m_layout->addWidget(m_title);
    m_layout->addStretch(1);
    m_trailingIndex = m_layout->count();
    connect(&Appearance::shared(), &Appearance::changed, this, qOverload<>(&QWidget::update));
}

WorkspaceButton* CameraSetupToolbar::setCancelAction(const QString& title)
{
    if (!m_cancel) {
        m_cancel = new WorkspaceButton(title, WorkspaceButtonRole::standard, this);
        m_cancel->setObjectName(QStringLiteral("setup.cancel"));
        m_layout->insertWidget(0, m_cancel);
        ++m_trailingIndex;
    }
    m_cancel->setTitle(title);
    return m_cancel;
}

QLineEdit* CameraSetupToolbar::addSearchField(const QString& prompt)
{
    if (!m_search) {
        m_search = new QLineEdit(this);
        m_search->setObjectName(QStringLiteral("setup.search"));
        m_search->setClearButtonEnabled(true);
        m_search->setMinimumWidth(190);
        m_search->setMaximumWidth(240);
        m_layout->insertWidget(m_trailingIndex++, m_search);
    }
    m_search->setPlaceholderText(prompt);
    m_search->setAccessibleName(prompt);
    return m_search;
}

WorkspaceButton* CameraSetupToolbar::addPrimaryAction(const QString& title, const QString& symbol, bool prominent)
{
    auto* button = new WorkspaceButton(title, prominent ? WorkspaceButtonRole::prominent : WorkspaceButtonRole::standard, this);
    if (!symbol.isEmpty())
        button->setSymbol(symbol);
    m_layout->addWidget(button);
    return button;
}

void CameraSetupToolbar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const auto scheme = Appearance::shared().colorScheme();
    p.fillRect(rect(), LibraryPalette::surface(scheme));
    p.fillRect(QRect(0, height() - 1, width(), 1), Appearance::shared().separator());
}

CameraSetupSheet::CameraSetupSheet(QWidget* view, const QString& title, QSize minimum, QSize ideal, QWidget* parent)
    : QDialog(parent)
    , m_view(view)
{
    setObjectName(QStringLiteral("setup.sheet"));
    setWindowTitle(title);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    view->setParent(this);
    layout->addWidget(view);
    setMinimumSize(minimum);
    resize(ideal);
    // The view's own close action ("Done", "Cancel", a pick that closes the sheet).
    connect(view, SIGNAL(dismissRequested()), this, SLOT(reject()));
    // A view that saves installs its own keys (Return is its Save, Escape its Cancel), which
    // answer first; the sheet's own keys serve a view without them: its default button, if it has
    // one, and Escape closes the sheet.
    QPushButton* primary = nullptr;
    for (QPushButton* button : view->findChildren<QPushButton*>()) {
        if (button->isDefault()) {
            primary = button;
            break;
        }
    }
    DialogKeys::install(*this, primary);
    // The view's primary was made default before the view was in this dialog: it is told again, so
    // that the dialog does not make its first button (the toolbar's Cancel) the default.
    if (DialogKeys* own = DialogKeys::of(*view))
        own->setPrimary(own->primary());
}

CameraSetupSheet::~CameraSetupSheet()
{
    // The view goes first, while the sheet is whole: the dialog's own teardown takes the focus
    // from the view's field, which a view would answer (its model publishing) half destroyed.
    delete m_view.data();
}

void CameraSetupSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A sheet that saves opens on its first field, where Return saves; otherwise the dialog gives
    // the focus to the first button, the toolbar's Cancel, where Return cancels.
    const DialogKeys* own = m_view ? DialogKeys::of(*m_view) : nullptr;
    if (own && own->primary() && !PageFocus::isWithin(m_view)) {
        if (QWidget* first = PageFocus::firstControl(m_view))
            first->setFocus(Qt::OtherFocusReason);
    }
}

CameraSetupSheet* CameraSetupSheet::present(QWidget* parent, QWidget* view, const QString& title, QSize minimum, QSize ideal)
{
    auto* sheet = new CameraSetupSheet(view, title, minimum, ideal, parent);
    sheet->open();
    return sheet;
}

} // namespace orlentis
