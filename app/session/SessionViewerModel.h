// CSessionViewerModel: the small model of one place that shows a session - the
// session tab of the main window (viewer 0, the session in progress) and each
// session-viewer window (1, 2, ..., an archived session of a client chosen there).
// It holds what differs between these places: the traces and hold-tray contents of
// the chosen session, the client's session list, the graph sort and grouping
// switches and the print options (the notes of a session are the session model's
// one text, CSessionModel::ShowSessionNotes); and it sends the viewer
// commands (SessionCommands.h) that keep its forms and views in step. The session
// model creates, lists and deletes them (NewViewerModel, FindViewerModel,
// RemoveViewerModel).
//
// Contract:
//  - Viewer identifiers come from the session model's counter (one session model
//    per run): 0 for the first model made, then 1, 2, ...; an identifier is never
//    given twice.
//  - The hold-tray list is read from the session model's database at
//    construction, again with its items whenever a session is selected
//    (CSessionModel::SelectViewerSession), and on ReloadHoldTrays: the trays the
//    selected session stored items in, deleted ones too (CHoldTrayList::
//    LoadSessionTrays).
//  - SetSortIndex, SetSortOrder, SetRLSymmetry and SetShowArchive store the value
//    here and in the session model's matching setting, so the next viewer starts
//    with it, and tell every observer but the sender with the command carrying
//    (value, viewer id). Values are not range-checked. SetShowReference does the same
//    for this model's flag alone.
#pragma once

#include "platform/mvc/MvcModel.h"
#include "store/session/HoldTray.h"
#include "store/session/MeasurementTrace.h"
#include "store/session/TestSession.h"

#include <memory>
#include <string>

class CSessionModel;
class CSessionReport;
class MvcDefObserver;
class QWidget;

class CSessionViewerModel : public MvcModel {
public:
    // Takes the next viewer identifier of the run (0 for the first).
    explicit CSessionViewerModel(CSessionModel* sessionModel);
    ~CSessionViewerModel() override;
    CSessionViewerModel(const CSessionViewerModel&) = delete;
    CSessionViewerModel& operator=(const CSessionViewerModel&) = delete;

    bool IsModified() const override { return false; }

    int GetViewerId() const { return m_nViewerId; }
    CSessionModel* GetSessionModel() const { return m_pSessionModel; }

    void SetSortIndex(MvcDefObserver* sender, int index);
    void SetSortOrder(MvcDefObserver* sender, int order);
    void SetRLSymmetry(MvcDefObserver* sender, int on);
    void SetShowArchive(MvcDefObserver* sender, int show);
    void SetShowReference(MvcDefObserver* sender, int show);
    // The session model's own hand-over of its flags: no notification.
    void SetShowArchive(int show) { m_bShowArchive = show; }
    void SetShowReference(int show) { m_bShowReference = show; }

    // Reads the trays of the selected session again, as the file holds them now
    // (after the trays were changed in the preferences, say).
    void ReloadHoldTrays();
    // Creates the report folders again, collects the notes typed a moment ago for
    // the session shown and runs the print options dialog with the test keys off (defined
    // with the dialog, app/review/SessionPrintDialog.cpp).
    void PrintSession(QWidget* parent);
    // The session report of this viewer (SessionReport.h).
    CSessionReport& GetReport();
    std::string GetReportFileName();
    // Writes the report page and its pictures and announces the page: 1, else 0.
    int WriteSessionReport();

    int m_nSelectedSessionId = 0;   // 0: the session in progress
    CTraceList m_Traces;            // of the selected session, in TraceID order
    CHoldTrayList m_HoldTrays;      // the trays and items of the selected session
    CTestSessionList m_Sessions;    // of the client chosen in the viewer, newest first
    CTestSession m_TestSession;     // viewer 0: the archive session loaded for comparison
    int m_nSortOrder = 0;      // 0 ascending, 1 descending
    int m_nSortIndex = 0;      // 0 time, 1 peak, 2 drop, 3 item, 4 point
    int m_bRLSymmetry = 0;
    int m_bShowArchive = 0;
    int m_bShowReference = 0;
    // Print options.
    int m_bPrintArchive = 0;
    int m_bPrintClinic = 1;
    int m_bPrintLRGrouping = 0;
    int m_bPrintHoldTrays = 1;
    int m_bPrintNotes = 1;
    int m_nPrintTraceFormat = 0;   // 0 bar graphs, 1 X/Y graphs
    int m_nPrintSortOrder = 0;     // 0 ascending, 1 descending
    int m_nPrintSortKey = 0;       // 0 as tested, 1 peak, 2 drop, 3 item, 4 point

private:
    template <class Cmd>
    void Announce(MvcDefObserver* sender, int value);

    CSessionModel* m_pSessionModel;
    int m_nViewerId;
    std::unique_ptr<CSessionReport> m_pReport;
};
