// CTraceItemTabForm: the main program's view, the form that fills the main window
// below the tool bars. Three pages in a tab control: "Active Trace" (the active
// trace view), "Quick View" (the session viewer's tab form on viewer model 0, the
// session in progress) and "Item Viewer" (the item information form, on the item
// display model of the panes; an empty page without one).
//
// Contract:
//  - Create makes the pages and viewer model 0 with the session model's
//    show-archive and show-reference flags; false when a page cannot be made (viewer
//    0 exists once per run). Destroying the form deletes its pages, then removes
//    viewer model 0 from the session model.
//  - OnInitialUpdate names the tabs, selects "Active Trace" and registers the
//    session tab form in the main frame's slot when the form's window is the frame.
//  - A tab chosen by the user (not SelectTab) that is "Quick View" first removes the
//    superfluous traces for good: the deletion runs directly, not through the undo
//    history, so Undo cannot bring them back.
//  - The shown page gets the focus; "Active Trace" and "Quick View" switch the test
//    keys on, "Item Viewer" switches them off (its text fields take typed keys).
#pragma once

#include "app/live/ActiveTraceView.h"
#include "platform/mvc/MvcDefObserver.h"

#include <QPointer>
#include <QWidget>

class CActiveTraceView;
class CItemInfoForm;
class CSessionModel;
class CSessionTabForm;
class CSessionViewerModel;
class QTabWidget;

class CTraceItemTabForm : public QWidget, public MvcDefObserver {
    Q_OBJECT
public:
    enum : int {
        IDD = 1023,
        IDC_TAB = 21342,
        IDC_ACTIVE_TRACE = 59658,
        IDC_ITEM_INFO = 59659,
        IDC_QUICK_VIEW = 59660,
    };
    enum Tab : int { kActiveTrace = 0, kQuickView = 1, kItemViewer = 2 };

    // `panes`: what the active trace view needs from the program (ActiveTraceView.h).
    explicit CTraceItemTabForm(CSessionModel& model, CTracePaneSources panes = {}, QWidget* parent = nullptr);
    ~CTraceItemTabForm() override;

    bool Create();
    void OnInitialUpdate();
    // Selects the tab without the user's side effects, and lays out.
    void SelectTab(int index);

    QTabWidget* GetTabs() const { return m_pTabs; }
    CActiveTraceView* GetActiveTraceView() const { return m_pActiveTraceView; }
    CSessionTabForm* GetSessionTabForm() const { return m_pSessionTabForm; }
    QWidget* GetItemInfoPage() const { return m_pItemInfo; }
    CItemInfoForm* GetItemInfoForm() const { return m_pItemInfoForm; }
    CSessionViewerModel* GetViewerModel() const { return m_pViewerModel; }

protected:
    void OnModelDestroyed(MvcModel* model) override;

private:
    void OnTabChanged(int index);
    void Layout();

    CSessionModel* m_pModel;
    CTracePaneSources m_panes;
    QTabWidget* m_pTabs;
    CActiveTraceView* m_pActiveTraceView = nullptr;
    CSessionTabForm* m_pSessionTabForm = nullptr;
    QWidget* m_pItemInfo = nullptr;
    CItemInfoForm* m_pItemInfoForm = nullptr;
    CSessionViewerModel* m_pViewerModel = nullptr;
    QPointer<QWidget> m_pFrame;   // the main frame registered with
    bool m_bPagesExist = false;
};
