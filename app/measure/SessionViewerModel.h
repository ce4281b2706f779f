// CSessionViewerModel: the small model of one place that shows a session - the
// session tab of the main window (viewer 0, the session in progress) and each
// session-viewer window (1, 2, ...). The session model creates, lists and deletes
// them. This is the part the session model hands its settings to: the viewer
// identifier, the sort and grouping switches and the show switches. The traces,
// hold trays, notes, print options and viewer commands of a viewer come with the
// session viewer.
#pragma once

#include "platform/mvc/MvcModel.h"

class CSessionModel;

class CSessionViewerModel : public MvcModel {
public:
    // Takes the next viewer identifier of the run (0 for the first).
    explicit CSessionViewerModel(CSessionModel* sessionModel);
    ~CSessionViewerModel() override;

    int GetViewerId() const { return m_nViewerId; }
    CSessionModel* GetSessionModel() const { return m_pSessionModel; }

    void SetShowArchive(int show) { m_bShowArchive = show; }
    void SetShowReference(int show) { m_bShowReference = show; }

    int m_nSortOrder = 0;      // 0 ascending, 1 descending
    int m_nSortIndex = 0;      // 0 time, 1 peak, 2 drop, 3 item, 4 point
    int m_bRLSymmetry = 0;
    int m_bShowArchive = 0;
    int m_bShowReference = 0;

private:
    CSessionModel* m_pSessionModel;
    int m_nViewerId;
};
