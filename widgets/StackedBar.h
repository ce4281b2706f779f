// CStackedBar: a stacked ("outlook") bar. Panes are stacked one above the other,
// each with a caption bar; the active pane's window fills the room left by the
// captions, the other panes show only their captions. A click on a caption is a
// request to activate that pane, which a derived bar may refuse (or use as a button,
// as the filter bar does). Each pane may carry a context menu, a font for its caption
// and an icon; the right-clicked pane is remembered for the menu's commands.
//
// Contract:
//  - Pane indexes are positions from the top, 0-based; InsertPane at an index past
//    the end appends. Removing the active pane activates the one now at its index
//    (or the last); the bar never deletes a pane's window unless asked (RemovePane
//    with `destroy`).
//  - OnActivateRequest runs for each caption click, before the pane is activated;
//    answering false leaves the active pane. PaneActivated follows an activation by
//    click; ActivatePane by the program does not signal.
//  - A right click on a caption remembers the pane (GetRightClickedPane) and shows
//    its menu non-modally at the cursor through ShowPaneMenu, which a derived bar may
//    replace; a pane without a menu shows nothing.
#pragma once

#include <QFont>
#include <QIcon>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

class QMenu;
class QPushButton;
class QVBoxLayout;

class CStackedBar : public QWidget {
    Q_OBJECT
public:
    explicit CStackedBar(QWidget* parent = nullptr);
    ~CStackedBar() override;

    // The pane's index.
    int AddPane(QWidget* window, const QString& caption);
    int InsertPane(int index, QWidget* window, const QString& caption);
    // Takes the pane out; its window is deleted when `destroy`, else hidden and
    // re-parented to nobody's layout (still a child of the bar).
    void RemovePane(int index, bool destroy = false);
    int GetPaneCount() const { return static_cast<int>(m_panes.size()); }
    QWidget* GetPaneWindow(int index) const;
    // The index of the pane holding `window`, or -1.
    int FindPane(const QWidget* window) const;

    void SetPaneCaption(int index, const QString& caption);
    QString GetPaneCaption(int index) const;
    void SetPaneFont(int index, const QFont& font);
    QFont GetPaneFont(int index) const;
    void SetPaneIcon(int index, const QIcon& icon);
    QIcon GetPaneIcon(int index) const;
    void SetPaneMenu(int index, QMenu* menu);
    QMenu* GetPaneMenu(int index) const;
    void SetPaneBackground(int index, const QColor& color);

    void ActivatePane(int index);
    int GetActivePane() const { return m_nActive; }
    int GetRightClickedPane() const { return m_nRightClicked; }
    void SetRightClickedPane(int index) { m_nRightClicked = index; }

    // The caption button of a pane (for tests and tool tips).
    QPushButton* GetCaptionButton(int index) const;
    // As a click on the pane's caption.
    void ClickCaption(int index);
    // As a right click on the pane's caption at `globalPos`.
    void RightClickCaption(int index, const QPoint& globalPos);

signals:
    void PaneActivated(int index);

protected:
    virtual bool OnActivateRequest(int index);
    virtual void ShowPaneMenu(int index, const QPoint& globalPos);

private:
    struct Pane {
        QPushButton* caption = nullptr;
        QPointer<QWidget> window;   // null once something else deleted it
        QMenu* menu = nullptr;
    };
    void Relayout();
    int IndexOfCaption(const QObject* caption) const;

    std::vector<Pane> m_panes;
    QVBoxLayout* m_pLayout = nullptr;
    int m_nActive = -1;
    int m_nRightClicked = -1;
};
