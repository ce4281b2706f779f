// CActiveTraceView: the working area of the main window's "Active Trace" tab. It
// arranges the panes of the session model's test mode (bit 0 point test, bit 1 item
// test) in trace splitters that keep their shares as the window is resized:
//
//   mode 3  item shortcut bar | item list over trace history | hold-tray and filter form | anatomy image form
//   mode 2  item shortcut bar | item list over trace history | hold-tray and filter form
//   mode 1  item list over trace history | anatomy image form
//   mode 0  item list over trace history, alone
//
// with column shares 0.15/0.4/0.15/(0.3), 0.15/0.7/(0.15), 0.6/(0.4) and the item
// list over the history at 0.8/(0.2) of the height.
//
// Contract:
//  - Commands go first to the pane in the first cell of the outer splitter, then to
//    the view's own: 40006 "&Item Test" and 40007 "&Point Test" toggle the mode
//    bits (checked while set). The view registers in the main frame's routing slot
//    for the active trace view at its initial update when its window is the main
//    frame, and hands the frame SetPaneProportions for the frame's first activation.
//  - Every mode change destroys all panes and builds those of the new mode; before
//    it, the frame's slots of the image form, the hold-tray bar and the trace history
//    are cleared, and the tab form (when there is one) shows "Active Trace". Switching
//    item testing off also clears the undo and redo history. The frame's "&Items" and
//    "&HoldTrays" menus follow the item-test bit, "&Points" the point-test bit. The
//    test keys are switched on after each change.
//  - Notifications of the session model: 0x2032 switches item testing on, selects
//    "Active Trace", switches the test keys on and focuses the view; 0x2033 applies
//    the shares again.
#pragma once

#include "platform/mvc/MvcDefObserver.h"
#include "widgets/CmdUI.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class CFrameSlots;
class CItemDisplayModel;
class CSessionModel;
class CTraceItemTabForm;
class CTraceSplitter;

// A pane made by one of the factories below: the widget, and its initial update
// (run once the pane sits in the view; may be empty).
struct CTracePane {
    QWidget* widget = nullptr;
    std::function<void()> initialUpdate;
};

// The live trace chart (with the item display model, when there is one) and the
// trace history. Each answers its pane, a child of `parent`; a null widget aborts
// building the panes.
CTracePane CreateTraceItemListPane(CSessionModel& model, CItemDisplayModel* items, QWidget* parent);
CTracePane CreateTraceHistoryPane(CSessionModel& model, QWidget* parent);

// What the program hands the view for the panes that need more than the session
// model: the item display model of the live chart, and the maker of point testing's
// image form (which shows the protocol model). Without a maker the image form's
// cell stays empty.
struct CTracePaneSources {
    CItemDisplayModel* items = nullptr;
    // The item tree pane of item testing (it observes the protocol model too).
    std::function<CTracePane(CSessionModel& model, QWidget* parent)> itemTree;
    std::function<CTracePane(CSessionModel& model, QWidget* parent)> imageForm;
};

class CActiveTraceView : public QWidget, public MvcDefObserver, public CCmdTarget {
    Q_OBJECT
public:
    enum : UINT {
        ID_ITEM_TEST = 40006,
        ID_POINT_TEST = 40007,
        IDW_PANE_FIRST = 0xE900,   // the outer splitter's identifier
        kReapplyProportionsMsg = 0x2033,
    };
    enum Pane : int { kItemShortcutBar, kTraceItemList, kTraceHistory, kFilterHoldForm, kImageForm, kPaneCount };

    explicit CActiveTraceView(CSessionModel& model, CTracePaneSources sources = {}, QWidget* parent = nullptr);
    ~CActiveTraceView() override;

    // Builds the panes of the current test mode; false when one cannot be made.
    bool Create();
    // Observes the session model, registers with the main frame, runs the panes'
    // initial updates; once.
    void OnInitialUpdate();
    void SetTabForm(CTraceItemTabForm* form) { m_pTabForm = form; }

    bool OnCmdMsg(UINT id, int code, CCmdUI* cmdUI, bool probeOnly = false) override;
    void OnModelNotify(MvcModel* model, MvcCommand* cmd) override;

    // The shares of the current mode; nothing while the view has no height.
    void SetPaneProportions();
    void OnItemTest();
    void OnPointTest();

    CTraceSplitter* GetOuterSplitter() const { return m_pOuter; }
    // Null in mode 0, where the outer splitter holds the item list and the history.
    CTraceSplitter* GetInnerSplitter() const { return m_pInner; }
    // The pane of that kind in the current mode; null when the mode has none.
    QWidget* GetPane(Pane pane) const { return m_paneWidgets[pane]; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void OnModelDestroyed(MvcModel* model) override;

private:
    bool BuildPanes();
    // Places a new pane of that kind in the splitter; false when it cannot be made.
    bool AddPane(Pane pane, CTraceSplitter* splitter);
    void RebuildPanes();
    void RunInitialUpdates();
    void SwitchItemTest(bool on);
    void ClearFrameSlots();
    void AfterModeChange();
    // The main frame the view registered with, while it is one (not while it is
    // being destroyed).
    CFrameSlots* MainFrame() const;

    CSessionModel* m_pModel;
    CTracePaneSources m_sources;
    CTraceSplitter* m_pOuter = nullptr;
    CTraceSplitter* m_pInner = nullptr;
    CTracePane m_panes[kPaneCount];
    QPointer<QWidget> m_paneWidgets[kPaneCount];   // null once a pane is gone
    CTraceItemTabForm* m_pTabForm = nullptr;
    QPointer<QWidget> m_pFrame;
    bool m_bCreated = false;
    bool m_bInitialised = false;
};
