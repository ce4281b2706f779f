/*
 * Keeps an ordered vector of panes, each holding a caption button, a guarded pointer to its window
 * and an optional menu, plus the active and right-clicked indexes. Insert, remove and activate
 * first adjust those indexes and then call Relayout. Relayout rebuilds the vertical layout from
 * scratch: every caption in order, with only the active pane's window, stretched, after its
 * caption. Caption clicks are mapped back to an index by looking up the button, so indexes stay
 * correct after insertions and removals shift them.
 */
#include "widgets/StackedBar.h"

#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

CStackedBar::CStackedBar(QWidget* parent) : QWidget(parent) {
    m_pLayout = new QVBoxLayout(this);
    // Zero margins and spacing make the caption buttons touch each other and the bar's edges.
    m_pLayout->setContentsMargins(0, 0, 0, 0);
    m_pLayout->setSpacing(0);
}

CStackedBar::~CStackedBar() = default;

int CStackedBar::AddPane(QWidget* window, const QString& caption) { return InsertPane(GetPaneCount(), window, caption); }

int CStackedBar::InsertPane(int index, QWidget* window, const QString& caption) {
    // A negative index or one past the count is treated as an append.
    if (index < 0 || index > GetPaneCount())
        index = GetPaneCount();
    Pane pane;
    pane.caption = new QPushButton(caption, this);
    pane.caption->setFlat(false);
    pane.caption->setFocusPolicy(Qt::NoFocus);
    pane.caption->setContextMenuPolicy(Qt::CustomContextMenu);
    // The lambdas capture the button rather than the index and resolve the index at click time,
    // because later inserts and removes move panes.
    connect(pane.caption, &QPushButton::clicked, this, [this, button = pane.caption] {
        const int at = IndexOfCaption(button);
        if (at >= 0)
            ClickCaption(at);
    });
    connect(pane.caption, &QWidget::customContextMenuRequested, this,
            [this, button = pane.caption](const QPoint& pos) {
                const int at = IndexOfCaption(button);
                if (at >= 0)
                    RightClickCaption(at, button->mapToGlobal(pos));
            });
    pane.window = window;
    if (window)
        window->setParent(this);
    m_panes.insert(m_panes.begin() + index, pane);
    // The first pane inserted becomes active. Inserting at or before the active pane moves it down
    // one, e.g. active 2 and insert at 1 gives active 3, so the same window stays active.
    if (m_nActive < 0)
        m_nActive = 0;
    else if (index <= m_nActive && GetPaneCount() > 1)
        ++m_nActive;
    Relayout();
    return index;
}

void CStackedBar::RemovePane(int index, bool destroy) {
    if (index < 0 || index >= GetPaneCount())
        return;
    // The pane is copied before erase so its caption and window can still be handled afterwards.
    Pane pane = m_panes[static_cast<std::size_t>(index)];
    m_panes.erase(m_panes.begin() + index);
    m_pLayout->removeWidget(pane.caption);
    delete pane.caption;
    if (pane.window) {
        m_pLayout->removeWidget(pane.window);
        if (destroy)
            delete pane.window;
        else
            pane.window->hide();
    }
    // The remembered right-clicked pane is dropped if it was removed, or shifted up if it lay
    // below, e.g. right-clicked 3 and remove 1 gives 2.
    if (m_nRightClicked == index)
        m_nRightClicked = -1;
    else if (m_nRightClicked > index)
        --m_nRightClicked;
    // With four panes, active 3 and removing 1 gives 2, the same pane. Removing the active last
    // pane 3 leaves the index equal to the new count 3, so it becomes 2. Removing active 1 keeps
    // 1, which is now the pane that moved up into that slot.
    if (m_panes.empty())
        m_nActive = -1;
    else if (index < m_nActive || m_nActive >= GetPaneCount())
        m_nActive = std::max(0, m_nActive - 1);
    Relayout();
}

QWidget* CStackedBar::GetPaneWindow(int index) const {
    return index >= 0 && index < GetPaneCount() ? m_panes[static_cast<std::size_t>(index)].window : nullptr;
}

int CStackedBar::FindPane(const QWidget* window) const {
    for (int i = 0; i < GetPaneCount(); ++i)
        if (m_panes[static_cast<std::size_t>(i)].window == window)
            return i;
    return -1;
}

QPushButton* CStackedBar::GetCaptionButton(int index) const {
    return index >= 0 && index < GetPaneCount() ? m_panes[static_cast<std::size_t>(index)].caption : nullptr;
}

void CStackedBar::SetPaneCaption(int index, const QString& caption) {
    if (QPushButton* button = GetCaptionButton(index))
        button->setText(caption);
}

QString CStackedBar::GetPaneCaption(int index) const {
    const QPushButton* button = GetCaptionButton(index);
    return button ? button->text() : QString();
}

void CStackedBar::SetPaneFont(int index, const QFont& font) {
    if (QPushButton* button = GetCaptionButton(index))
        button->setFont(font);
}

QFont CStackedBar::GetPaneFont(int index) const {
    const QPushButton* button = GetCaptionButton(index);
    // An out-of-range index gives the bar's own font.
    return button ? button->font() : font();
}

void CStackedBar::SetPaneIcon(int index, const QIcon& icon) {
    if (QPushButton* button = GetCaptionButton(index))
        button->setIcon(icon);
}

QIcon CStackedBar::GetPaneIcon(int index) const {
    const QPushButton* button = GetCaptionButton(index);
    return button ? button->icon() : QIcon();
}

void CStackedBar::SetPaneMenu(int index, QMenu* menu) {
    if (index >= 0 && index < GetPaneCount())
        m_panes[static_cast<std::size_t>(index)].menu = menu;
}

QMenu* CStackedBar::GetPaneMenu(int index) const {
    return index >= 0 && index < GetPaneCount() ? m_panes[static_cast<std::size_t>(index)].menu : nullptr;
}

void CStackedBar::SetPaneBackground(int index, const QColor& color) {
    QWidget* window = GetPaneWindow(index);
    if (!window)
        return;
    QPalette palette = window->palette();
    // Both Base and Window are set so the colour shows whether the window paints with the base or
    // the window role.
    palette.setColor(QPalette::Base, color);
    palette.setColor(QPalette::Window, color);
    window->setPalette(palette);
}

// Programmatic activation only relayouts; it does not run OnActivateRequest or emit PaneActivated.
void CStackedBar::ActivatePane(int index) {
    if (index < 0 || index >= GetPaneCount())
        return;
    m_nActive = index;
    Relayout();
}

void CStackedBar::ClickCaption(int index) {
    // The derived bar's veto runs before anything changes; the signal is emitted only after the
    // new layout is in place.
    if (index < 0 || index >= GetPaneCount() || !OnActivateRequest(index))
        return;
    ActivatePane(index);
    emit PaneActivated(index);
}

void CStackedBar::RightClickCaption(int index, const QPoint& globalPos) {
    if (index < 0 || index >= GetPaneCount())
        return;
    m_nRightClicked = index;
    ShowPaneMenu(index, globalPos);
}

// The base bar accepts every activation request.
bool CStackedBar::OnActivateRequest(int /*index*/) { return true; }

void CStackedBar::ShowPaneMenu(int index, const QPoint& globalPos) {
    if (QMenu* menu = GetPaneMenu(index))
        menu->popup(globalPos);
}

int CStackedBar::IndexOfCaption(const QObject* caption) const {
    for (int i = 0; i < GetPaneCount(); ++i)
        if (m_panes[static_cast<std::size_t>(i)].caption == caption)
            return i;
    return -1;
}

void CStackedBar::Relayout() {
    // takeAt plus delete frees only the layout items; the caption and window widgets survive and
    // are added again below.
    while (m_pLayout->count() > 0)
        delete m_pLayout->takeAt(0);
    for (int i = 0; i < GetPaneCount(); ++i) {
        const Pane& pane = m_panes[static_cast<std::size_t>(i)];
        m_pLayout->addWidget(pane.caption);
        if (!pane.window)
            continue;
        // Inactive windows are hidden and kept out of the layout, so the active window with
        // stretch 1 takes all the room the captions leave.
        if (i == m_nActive) {
            m_pLayout->addWidget(pane.window, 1);
            pane.window->show();
        } else {
            pane.window->hide();
        }
    }
    // With no active window to stretch, the added stretch keeps the captions packed at the top.
    if (m_nActive < 0 || !GetPaneWindow(m_nActive))
        m_pLayout->addStretch(1);
}
