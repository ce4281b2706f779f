// Test filters while testing items, and the form that holds them with the hold trays.
//
//  - CFilterOutlookWnd: the filter bar, a stacked bar with one pane "Filters..." that
//    lists the filters whose selection mark is set. A click on the caption asks for
//    the selection (posted to itself, then the session's filter selection runs).
//    It fills its list on 0x3110 (the marked filters in list order) and drops a
//    deleted filter's row on 0x3112.
//  - CFilterListCtrl: every filter with a check box showing its mark; it follows the
//    same two messages.
//  - CFilterSelectDialog ("Filter Selection"): the check list; "Clear All" clears
//    every mark at once (they stay cleared after Cancel); OK sets each filter's mark
//    from its row. The list is made current when the dialog opens and before OK
//    acts (IHoldTraySession::RefreshFilterList): a checked filter another program
//    deleted meanwhile is said in words, nothing is marked and the dialog stays
//    open on the filters as stored, the other rows keeping their checks.
//  - CFilterHoldForm: the filter bar over the hold-tray bar, 40 and 60 per cent of
//    the height.
#pragma once

#include "platform/mvc/MvcDefObserver.h"
#include "platform/ui/Dialog.h"
#include "widgets/ListCtrlEx.h"
#include "widgets/StackedBar.h"

class CHoldTrayOutlookWnd;
class CItemDisplayModel;
class IHoldTraySession;

class CFilterListCtrl : public CListCtrlEx, public MvcDefObserver {
    Q_OBJECT
public:
    explicit CFilterListCtrl(IHoldTraySession& session, QWidget* parent = nullptr);
    ~CFilterListCtrl() override;
    void LoadFilters();
    void OnModelNotify(MvcModel* model, MvcCommand* cmd) override;
    // The row of the filter with that identifier, or -1.
    int FindFilterRow(long filterId) const;

protected:
    void OnModelDestroyed(MvcModel* model) override;

private:
    IHoldTraySession* m_pSession;
};

class CFilterSelectDialog : public CDialog {
    Q_OBJECT
public:
    enum { IDD = 1025, IDC_FILTER_LIST = 3193, IDC_CLEAR_ALL = 3075 };
    explicit CFilterSelectDialog(IHoldTraySession& session, QWidget* parent = nullptr);

    bool OnInitDialog() override;
    void OnOK() override;
    void OnClearAll();
    CFilterListCtrl* GetList() const { return m_pList; }

private:
    IHoldTraySession& m_session;
    CFilterListCtrl* m_pList;
};

class CFilterOutlookWnd : public CStackedBar, public MvcDefObserver {
    Q_OBJECT
public:
    enum { IDC_FILTER_LIST = 1224, kSelectFiltersMsg = 0x464 };
    explicit CFilterOutlookWnd(IHoldTraySession& session, QWidget* parent = nullptr);
    ~CFilterOutlookWnd() override;
    void OnModelNotify(MvcModel* model, MvcCommand* cmd) override;
    CListCtrlEx* GetList() const { return m_pList; }
    // The posted request: runs the session's filter selection.
    void OnSelectFilters();

protected:
    bool OnActivateRequest(int index) override;
    void OnModelDestroyed(MvcModel* model) override;

private:
    IHoldTraySession* m_pSession;
    CListCtrlEx* m_pList;
};

class CFilterHoldForm : public QWidget {
    Q_OBJECT
public:
    enum { IDD = 1032, IDC_BARS = 745 };
    CFilterHoldForm(CItemDisplayModel& items, IHoldTraySession& session, QWidget* parent = nullptr);
    // Builds the tray panes and registers the tray bar with the main frame.
    void OnInitialUpdate();
    CFilterOutlookWnd* GetFilterBar() const { return m_pFilterBar; }
    CHoldTrayOutlookWnd* GetHoldTrayBar() const { return m_pHoldTrayBar; }

private:
    CFilterOutlookWnd* m_pFilterBar;
    CHoldTrayOutlookWnd* m_pHoldTrayBar;
};
