/*
 * Builds and rebuilds the panes of the Active Trace tab for the session model's test mode, and
 * keeps the frame's registrations in step with them. BuildPanes picks the pane kinds from the mode
 * bits. AddPane makes each pane through the factories or the program's CTracePaneSources and
 * places it in the outer or inner CTraceSplitter. RunInitialUpdates then runs the panes' deferred
 * initial updates in cell order. Each toggle clears the frame's pane slots, flips a bit, refreshes
 * the menus and rebuilds all panes, and SetPaneProportions reapplies the mode's shares.
 */
#include "app/live/ActiveTraceView.h"

#include "anatomy/TestKeys.h"
#include "app/core/CommandIds.h"
#include "app/core/FrameSlots.h"
#include "app/items/FilterBar.h"
#include "app/live/ProportionalSplitter.h"
#include "app/live/TraceHistory.h"
#include "app/live/TraceItemListView.h"
#include "app/live/TraceItemTabForm.h"
#include "app/session/SessionCommands.h"
#include "app/session/SessionModel.h"
#include "platform/mvc/MvcTransactionModel.h"
#include "platform/ui/ControlId.h"
#include "widgets/SplitterPanes.h"

#include <QResizeEvent>

#include <utility>

// --- the live chart and the trace history ---------------------------------------------------

CTracePane CreateTraceItemListPane(CSessionModel& model, CItemDisplayModel* items, QWidget* parent) {
    // The live chart needs no deferred initial update, so its record carries an empty callback
    // that RunInitialUpdates skips.
    return {new CTraceItemListView(parent, model, items), {}};
}

// The history form's OnInitialUpdate is held in the returned callback, to run only once the form
// sits in a splitter cell.
CTracePane CreateTraceHistoryPane(CSessionModel& model, QWidget* parent) {
    auto* form = new CTraceHistoryForm(parent, model);
    return {form, [form] { form->OnInitialUpdate(); }};
}

namespace {

// Share of the height given to the item list; the trace history below it takes the rest, for
// example 160 of 800 pixels.
constexpr double kListRowShare = 0.8;

// Keeps only the two test bits, so other bits of m_nTestMode never count as a mode; the result is
// 0 to 3.
int TestMode(const CSessionModel& model) { return model.m_nTestMode & (kPointTestMode | kItemTestMode); }

}  // namespace

CActiveTraceView::CActiveTraceView(CSessionModel& model, CTracePaneSources panes, QWidget* parent)
    : QWidget(parent), m_pModel(&model), m_sources(std::move(panes)) {
    // Each toggle's check mark mirrors its bit in the model, and both toggles are disabled once
    // m_pModel is null after the model's destruction.
    MapCommand(ID_ITEM_TEST, [this] { OnItemTest(); });
    MapUpdateCommandUI(ID_ITEM_TEST, [this](CCmdUI* ui) {
        ui->Enable(m_pModel != nullptr);
        ui->SetCheck(m_pModel && (m_pModel->m_nTestMode & kItemTestMode) ? 1 : 0);
    });
    // Both pane-cycling commands share one handler; ID_PREV_PANE passes true to step backwards
    // through the outer splitter.
    for (const UINT id : {ID_NEXT_PANE, ID_PREV_PANE}) {
        MapCommand(id, [this, id] { ActivateNextPane(m_pOuter, id == ID_PREV_PANE); });
        MapUpdateCommandUI(id, [this](CCmdUI* ui) { ui->Enable(isVisible() && CanActivateNextPane(m_pOuter)); });
    }
    MapCommand(ID_POINT_TEST, [this] { OnPointTest(); });
    MapUpdateCommandUI(ID_POINT_TEST, [this](CCmdUI* ui) {
        ui->Enable(m_pModel != nullptr);
        ui->SetCheck(m_pModel && (m_pModel->m_nTestMode & kPointTestMode) ? 1 : 0);
    });
}

CActiveTraceView::~CActiveTraceView() {
    // The frame forgets the view and those of its slots that hold one of its panes,
    // whichever way the view goes (a pane's own farewell needs the frame as its
    // window, which the view may no longer be in).
    if (CFrameSlots* frame = MainFrame()) {
        // Only slots that point at one of this view's still-living panes are cleared, so a slot
        // holding another window's pane is left alone; deleted panes have null QPointers and never
        // match.
        for (CCmdTarget** slot : {&frame->m_pImageForm, &frame->m_pHoldTrayBar, &frame->m_pTraceHistoryForm})
            for (const QPointer<QWidget>& pane : m_paneWidgets)
                if (*slot && pane && dynamic_cast<CCmdTarget*>(pane.data()) == *slot)
                    *slot = nullptr;
        // The registration and the proportions callback, which captures this, are dropped only
        // while they still name this view.
        if (frame->m_pActiveTraceView == this) {
            frame->m_pActiveTraceView = nullptr;
            frame->m_setPaneProportions = nullptr;
        }
    }
    // Deleting the outer splitter deletes the inner splitter and every pane with it, as its Qt
    // children.
    delete std::exchange(m_pOuter, nullptr);
}

CFrameSlots* CActiveTraceView::MainFrame() const { return FrameSlotsOf(m_pFrame.data()); }

// Returns true at once after a successful build; after a failure m_bCreated stays false, so a
// later call tries again.
bool CActiveTraceView::Create() {
    if (m_bCreated)
        return true;
    if (!BuildPanes())
        return false;
    m_bCreated = true;
    return true;
}

// Kinds whose source is missing still get an empty QWidget placeholder, so the cell count matches
// what CreateStatic laid out; a null widget can only come from a factory.
bool CActiveTraceView::AddPane(Pane pane, CTraceSplitter* splitter) {
    CTracePane made;
    switch (pane) {
    case kTraceItemList:
        made = CreateTraceItemListPane(*m_pModel, m_sources.items, splitter);
        break;
    case kTraceHistory:
        made = CreateTraceHistoryPane(*m_pModel, splitter);
        break;
    case kImageForm:
        // Point testing's pane comes from the program, which knows the protocol model.
        made = m_sources.imageForm ? m_sources.imageForm(*m_pModel, splitter) : CTracePane{new QWidget(splitter), {}};
        break;
    // The filter and hold-tray form needs the item display model; without one its cell holds a
    // placeholder.
    case kFilterHoldForm:
        if (m_sources.items) {
            auto* form = new CFilterHoldForm(*m_sources.items, *m_pModel, splitter);
            made = {form, [form] { form->OnInitialUpdate(); }};
        } else {
            made = {new QWidget(splitter), {}};
        }
        break;
    case kItemShortcutBar:
        made = m_sources.itemTree ? m_sources.itemTree(*m_pModel, splitter) : CTracePane{new QWidget(splitter), {}};
        break;
    default:
        made = {new QWidget(splitter), {}};
        break;
    }
    if (!made.widget)
        return false;
    splitter->addWidget(made.widget);
    // The QPointer tracks whether the widget still exists, while the pane record keeps its
    // initial-update callback.
    m_paneWidgets[pane] = made.widget;
    m_panes[pane] = std::move(made);
    return true;
}

bool CActiveTraceView::BuildPanes() {
    if (!m_pModel)
        return false;
    const int mode = TestMode(*m_pModel);
    const bool items = (mode & kItemTestMode) != 0;
    const bool points = (mode & kPointTestMode) != 0;
    m_pOuter = new CTraceSplitter(this);
    SetControlId(m_pOuter, IDW_PANE_FIRST);
    bool built = true;
    // Mode 0 stacks the list over the history directly in a vertical outer splitter, with no inner
    // one.
    if (mode == 0) {
        m_pOuter->CreateStatic(2, 1);
        built = AddPane(kTraceItemList, m_pOuter) && AddPane(kTraceHistory, m_pOuter);
    } else {
        // Item testing adds the shortcut bar and the filter form, point testing the image form,
        // and the inner splitter is one column: mode 3 gives 4 columns, mode 2 gives 3, mode 1
        // gives 2.
        m_pOuter->CreateStatic(1, (items ? 2 : 0) + 1 + (points ? 1 : 0));
        if (items)
            built = AddPane(kItemShortcutBar, m_pOuter);
        // Added after the shortcut bar, when there is one, so the cells keep the left-to-right
        // order the column shares in SetPaneProportions expect.
        m_pInner = new CTraceSplitter(m_pOuter);
        m_pInner->CreateStatic(2, 1);
        m_pOuter->addWidget(m_pInner);
        // Guarding each AddPane with built means the first failure stops any further panes from
        // being made.
        built = built && AddPane(kTraceItemList, m_pInner) && AddPane(kTraceHistory, m_pInner);
        if (items)
            built = built && AddPane(kFilterHoldForm, m_pOuter);
        if (points)
            built = built && AddPane(kImageForm, m_pOuter);
    }
    // Everything made so far goes with the outer splitter and the pane records are emptied,
    // leaving no splitter for SetPaneProportions, OnCmdMsg or resizeEvent to touch.
    if (!built) {
        delete std::exchange(m_pOuter, nullptr);
        m_pInner = nullptr;
        for (CTracePane& pane : m_panes)
            pane = {};
        return false;
    }
    m_pOuter->setGeometry(rect());
    m_pOuter->show();
    SetPaneProportions();
    return true;
}

void CActiveTraceView::RunInitialUpdates() {
    // The outer cells in order, then the two panes of the inner splitter.
    const auto run = [this](QWidget* widget) {
        // Matches a cell's widget against the pane records; the inner splitter, a cell of the
        // outer one, matches none, and its own panes are visited by the second loop.
        for (int i = 0; i < kPaneCount; ++i)
            if (m_paneWidgets[i] && m_paneWidgets[i] == widget && m_panes[i].initialUpdate)
                m_panes[i].initialUpdate();
    };
    if (!m_pOuter)
        return;
    for (int i = 0; i < m_pOuter->count(); ++i)
        run(m_pOuter->widget(i));
    if (m_pInner)
        for (int i = 0; i < m_pInner->count(); ++i)
            run(m_pInner->widget(i));
}

void CActiveTraceView::OnInitialUpdate() {
    // Runs once per view, and not at all while the model is gone.
    if (m_bInitialised || !m_pModel)
        return;
    m_bInitialised = true;
    m_pModel->AttachObserver(this);
    // m_pFrame is set only when the top-level window is a main frame; in any other window
    // MainFrame stays null and the view registers nowhere.
    if (FrameSlotsOf(window()))
        m_pFrame = window();
    if (CFrameSlots* frame = MainFrame()) {
        frame->m_pActiveTraceView = this;
        frame->m_setPaneProportions = [this] { SetPaneProportions(); };
    }
    RunInitialUpdates();
    SetPaneProportions();
}

void CActiveTraceView::RebuildPanes() {
    // Repaints are held off while the old panes go and the new ones are built.
    setUpdatesEnabled(false);
    delete std::exchange(m_pOuter, nullptr);
    m_pInner = nullptr;
    for (CTracePane& pane : m_panes)
        pane = {};
    if (m_pTabForm)
        m_pTabForm->SelectTab(CTraceItemTabForm::kActiveTrace);
    // Initial updates run only after a complete build; after a failure m_pOuter is null and
    // SetPaneProportions returns at once.
    if (BuildPanes())
        RunInitialUpdates();
    SetPaneProportions();
    setUpdatesEnabled(true);
    // Set again after repaints resume, so the new splitter fills the view at its current size.
    if (m_pOuter)
        m_pOuter->setGeometry(rect());
}

// These shares overwrite any set by dragging a bar, so each call restores the mode's layout. The
// last column takes the remainder: 0.3 with 4 columns, 0.15 with 3, 0.4 with 2.
void CActiveTraceView::SetPaneProportions() {
    if (!m_pOuter || height() <= 0)
        return;
    // By the columns the mode built: item and point, item only, point only.
    switch (m_pOuter->GetColumnCount()) {
    case 4:
        m_pOuter->SetColumnProportion(0, 0.15);
        m_pOuter->SetColumnProportion(1, 0.4);
        m_pOuter->SetColumnProportion(2, 0.15);
        break;
    case 3:
        m_pOuter->SetColumnProportion(0, 0.15);
        m_pOuter->SetColumnProportion(1, 0.7);
        break;
    case 2:
        m_pOuter->SetColumnProportion(0, 0.6);
        break;
    default:
        break;
    }
    // A single column means mode 0, where the outer splitter itself is the list-over-history pair;
    // otherwise the inner splitter holds that pair.
    if (m_pOuter->GetColumnCount() < 2)
        m_pOuter->SetRowProportion(0, kListRowShare);
    else if (m_pInner)
        m_pInner->SetRowProportion(0, kListRowShare);
    // The shares take effect only here, where RecalcLayout turns them into pixel sizes.
    m_pOuter->RecalcLayout();
    if (m_pInner)
        m_pInner->RecalcLayout();
}

// Unlike the destructor, clears all three slots whatever they hold, before a rebuild deletes the
// panes they may point at.
void CActiveTraceView::ClearFrameSlots() {
    // The panes that go with a rebuild; the view itself stays.
    if (CFrameSlots* frame = MainFrame()) {
        frame->m_pImageForm = nullptr;
        frame->m_pHoldTrayBar = nullptr;
        frame->m_pTraceHistoryForm = nullptr;
    }
}

// Menus follow the new mode bits before the panes are rebuilt.
void CActiveTraceView::AfterModeChange() {
    if (CFrameSlots* frame = MainFrame())
        frame->EnableTestMenus();
    RebuildPanes();
}

void CActiveTraceView::SwitchItemTest(bool on) {
    // Returns at once when item testing is already in the requested state, so nothing is rebuilt.
    if (!m_pModel || ((m_pModel->m_nTestMode & kItemTestMode) != 0) == on)
        return;
    // Without item testing nothing is left to undo that the user could see.
    if (!on)
        if (MvcTransactionModel* history = m_pModel->GetTransactionModel())
            history->Clear();
    // Slots are cleared before the bit changes and the rebuild deletes the old panes.
    ClearFrameSlots();
    if (on)
        m_pModel->m_nTestMode |= kItemTestMode;
    else
        m_pModel->m_nTestMode &= ~kItemTestMode;
    AfterModeChange();
    // The filter notice goes out only after AfterModeChange has built the new panes.
    if (on)
        m_pModel->NotifyFiltersChanged(this);
    EnableTestKeys(true);
}

void CActiveTraceView::OnItemTest() {
    if (m_pModel)
        SwitchItemTest((m_pModel->m_nTestMode & kItemTestMode) == 0);
}

// Unlike SwitchItemTest, always toggles and rebuilds; turning point testing on sets
// m_bPointTesting, and turning it off leaves that flag as it is.
void CActiveTraceView::OnPointTest() {
    if (!m_pModel)
        return;
    ClearFrameSlots();
    if (m_pModel->m_nTestMode & kPointTestMode) {
        m_pModel->m_nTestMode &= ~kPointTestMode;
    } else {
        m_pModel->m_nTestMode |= kPointTestMode;
        m_pModel->m_bPointTesting = 1;
    }
    AfterModeChange();
    if (m_pModel->m_nTestMode & kItemTestMode)
        m_pModel->NotifyFiltersChanged(this);
    EnableTestKeys(true);
}

// Only the outer splitter's first cell is offered the command, such as the item list in mode 0 or
// the shortcut bar under item testing; a placeholder fails the cast, and the view's own handlers
// are tried.
bool CActiveTraceView::OnCmdMsg(UINT id, int code, CCmdUI* cmdUI, bool probeOnly) {
    if (m_pOuter && m_pOuter->count() > 0)
        if (auto* first = dynamic_cast<CCmdTarget*>(m_pOuter->widget(0));
            first && first->OnCmdMsg(id, code, cmdUI, probeOnly))
            return true;
    return CCmdTarget::OnCmdMsg(id, code, cmdUI, probeOnly);
}

void CActiveTraceView::OnModelNotify(MvcModel* model, MvcCommand* cmd) {
    if (!cmd || model != m_pModel)
        return;
    const UINT id = cmd->GetMessageId();
    // SwitchItemTest does nothing when item testing is already on, but the tab selection, test
    // keys and focus below still happen.
    if (id == CTurnOnItemTestCmd::kMessageId) {
        SwitchItemTest(true);
        if (m_pTabForm)
            m_pTabForm->SelectTab(CTraceItemTabForm::kActiveTrace);
        EnableTestKeys(true);
        setFocus();
    } else if (id == kReapplyProportionsMsg) {
        SetPaneProportions();
    }
}

// With the model gone the test commands are disabled and BuildPanes fails, so a later rebuild
// leaves the view empty.
void CActiveTraceView::OnModelDestroyed(MvcModel* model) {
    if (model == m_pModel)
        m_pModel = nullptr;
}

// The outer splitter follows the new size, and its own resizeEvent then reapplies the shares.
void CActiveTraceView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_pOuter)
        m_pOuter->setGeometry(rect());
}
