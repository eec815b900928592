#pragma once

#include <QAbstractButton>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <optional>

class QGridLayout;
class QLineEdit;
class QPlainTextEdit;

namespace orlentis {

class DesignLabel;
class WorkspaceButton;

// The rendered text of a template in its tinted box: what this device will say, or the request
// body. Plain, selectable text.
class ActionTemplatePreview final : public QWidget {
    Q_OBJECT
public:
    explicit ActionTemplatePreview(bool isJSON, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DesignLabel* m_body = nullptr;
};

// An event field to insert: its name over its path (in the fixed-pitch face), each on one line
// and shortened when the chip is narrow; the tooltip is the whole path.
class ActionFieldChip final : public QAbstractButton {
    Q_OBJECT
public:
    ActionFieldChip(const QString& label, const QString& path, QWidget* parent = nullptr);
    QString label() const { return m_label; }
    QString path() const { return m_path; }
    // The texts as drawn at the current width.
    QString shownLabel() const;
    QString shownPath() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QFont labelFont() const;
    QFont pathFont() const;
    int textWidth() const;

    QString m_label;
    QString m_path;
    bool m_hovered = false;
};

// One template text of an action with field insertion at the caret, formatting help and the
// parent's preview and error. It writes only through `textEdited`; `setText` from the owner
// keeps the caret and undo history when the text is unchanged.
class ActionTemplateEditor final : public QWidget {
    Q_OBJECT

public:
    ActionTemplateEditor(const QString& title, bool isJSON, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;
    void setFields(const QStringList& fields);
    void setPreview(const std::optional<QString>& preview);
    void setPreviewError(const std::optional<QString>& error);

    QPlainTextEdit* editor() const { return m_editor; }
    WorkspaceButton* fieldsToggle() const { return m_fieldsToggle; }
    QLineEdit* searchField() const { return m_search; }
    // The chips shown now, in visible-field order.
    QList<ActionFieldChip*> chips() const;
    ActionTemplatePreview* preview() const { return m_preview; }
    DesignLabel* previewError() const { return m_error; }
    // Inserts "{{path}}" at the caret the user placed, else at the end.
    void insertField(const QString& path);

Q_SIGNALS:
    void textEdited(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int chipColumns() const;
    void setShowingFields(bool showing);
    void rebuildChips();

    bool m_isJSON;
    // A new editor has its cursor at 0 before anyone placed it: insertions then append.
    bool m_caretPlaced = false;
    QStringList m_fields;
    QPlainTextEdit* m_editor = nullptr;
    WorkspaceButton* m_fieldsToggle = nullptr;
    QWidget* m_help = nullptr;
    QWidget* m_picker = nullptr;
    QLineEdit* m_search = nullptr;
    QWidget* m_chipHost = nullptr;
    QGridLayout* m_chipGrid = nullptr;
    QHash<QString, ActionFieldChip*> m_chips;
    int m_chipColumnsShown = 0;
    DesignLabel* m_noMatch = nullptr;
    ActionTemplatePreview* m_preview = nullptr;
    DesignLabel* m_error = nullptr;
};

} // namespace orlentis
