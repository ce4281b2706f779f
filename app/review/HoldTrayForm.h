// CHoldTrayForm: the "Hold Trays" tab of a session form. It shows the hold trays of
// one session side by side: a column "Item #" with the row numbers from "0", then one
// column "n: name" per tray offered (display order + 1, name), each cell the tray's
// item at that row (name, potency and dosage).
//
// Contract:
//  - Viewer 0 (the main window) shows the trays of the session in progress; a
//    session-viewer window (viewer above 0) the trays of the session selected there,
//    as its viewer model read them: a tray deleted in the preferences since the
//    session was stored keeps its column there, captioned with its name alone.
//    An unbound form shows nothing.
//  - The table has as many rows as the longest tray; shorter trays leave their lower
//    cells empty.
//  - It follows the session model: a tray added, deleted or renamed (0x4070-0x4073)
//    rebuilds the columns and rows (a viewer window reads its session's trays
//    again first), the tray-item commands (0x4074-0x4080) the rows; a session
//    selected in this form's own viewer window (0x2070) the columns and rows.
#pragma once

#include "platform/mvc/MvcDefObserver.h"

#include <QWidget>

class CHoldTrayList;
class CListCtrlEx;
class CSessionModel;
class CSessionViewerModel;

class CHoldTrayForm : public QWidget, public MvcDefObserver {
    Q_OBJECT
public:
    enum { IDD = 1048, IDC_TABLE = 3023 };
    explicit CHoldTrayForm(QWidget* parent = nullptr);
    ~CHoldTrayForm() override;

    void SetViewerModel(CSessionViewerModel* model);
    // Observes the session model and fills the table.
    void OnInitialUpdate();
    void OnModelNotify(MvcModel* model, MvcCommand* cmd) override;

    CListCtrlEx* GetTable() const { return m_pTable; }
    void BuildColumns();
    void FillRows();

protected:
    void OnModelDestroyed(MvcModel* model) override;

private:
    // The trays this form shows, or null.
    const CHoldTrayList* Trays() const;

    CSessionViewerModel* m_pViewerModel = nullptr;
    CSessionModel* m_pSessionModel = nullptr;
    int m_nViewerId = -1;
    int m_nColumns = 0;
    CListCtrlEx* m_pTable;
};
