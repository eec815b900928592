#include "NimbraUI/NoticeSection.h"

#include "NimbraAccount/AccountModel.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/WorkspaceButton.h"

namespace nimbra {

NoticeSection::NoticeSection(AccountModel& model, QWidget* parent)
    : orlentis::WorkspacePanel(model.notice() ? model.notice()->title : QStringLiteral("Notice"), std::nullopt, parent),
      m_model(&model)
{
    setObjectName(QStringLiteral("noticeSection"));
    m_text = new orlentis::DesignLabel(QString(), orlentis::TextStyle::body);
    m_text->setObjectName(QStringLiteral("noticeText"));
    m_text->setWrapping(true);
    m_dismiss = new orlentis::WorkspaceButton(QStringLiteral("Dismiss Message"), orlentis::WorkspaceButtonRole::standard);
    m_dismiss->setObjectName(QStringLiteral("dismissNotice"));
    connect(m_dismiss, &QPushButton::clicked, this, [this] {
        if (m_model)
            m_model->setNotice(std::nullopt);
    });
    addWidget(m_text);
    addWidget(m_dismiss, Qt::AlignLeading);
    connect(&model, &AccountModel::changed, this, [this] { refresh(); });
    refresh();
}

void NoticeSection::refresh()
{
    if (!m_model)
        return;
    const auto& notice = m_model->notice();
    setVisible(notice.has_value());
    if (!notice)
        return;
    titleLabel()->setText(notice->title);
    setAccessibleName(notice->title);
    m_text->setText(notice->text);
    adjustSize();
}

} // namespace nimbra
