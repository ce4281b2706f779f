// The session report: a viewer model's session written as an HTML page with one
// PNG picture per trace (ReportImages.h) into the report folder, then announced to
// the viewer model's observers so that the preview shows it. The print options of
// the viewer model decide the blocks of the page, the picture kind, the order and
// whether left/right points or archive traces share a row.
//
// Contract:
//  - The page is "<report folder>session_<selected session id>.htm" (session_0.htm
//    for the session in progress), UTF-8 with CRLF line ends, recreated on every
//    write.
//  - The number after the client is the stored session's: the session in progress
//    prints 0 until it is saved, then the number it was saved under.
//  - Every text from the databases (clinic, client, tester, description, notes, tray
//    and item names, trace texts, point labels) and every image path is HTML-escaped.
//  - Writing changes nothing of the session: the report works on trimmed copies of
//    the trace texts, and the viewer's and session model's traces keep theirs.
//  - The page and the pictures are written only into the program's own folders
//    (CSessionModel::OpenReportFolder: real folders of this user, held while they
//    are written) and only over its own files (regular files of this user). A
//    report folder or pictures folder that is a link or another user's, or a page or
//    report picture there that is a link or another user's file, refuses the report:
//    one box says where and why, and nothing is written. Every road that prints
//    writes the page before the print options open, so the refusal comes first.
//  - The page is written with every picture, or not at all (no partial page is
//    left). A page or picture that cannot be written (a full disk, a folder of its
//    name) is said in one box; then, as without a session for the viewer or with a
//    refused place, the viewer's observers are told that there is no page (an
//    announcement with an empty path), so that no earlier page stands for it; 0.
//    Else the page is announced; 1.
//  - The hold tray items have their heading only when a tray holds any.
//  - Dates and numbers are formatted in the C conventions ("%a %b %d, %Y %I:%M%p",
//    "%.1f").
#pragma once

#include "anatomy/NotifyCommands.h"

#include <memory>
#include <string>
#include <vector>

class CGraphHtmlComp;
class CSessionViewerModel;

// Tells the preview to show the page, or, with an empty path, that there is none;
// only sent, never executed.
class CShowHtmlFileCmd : public CNotifyCmd<0x2110> {
public:
    explicit CShowHtmlFileCmd(std::string path = {}) : m_strPath(std::move(path)) {}
    std::string m_strPath;
};

using CReportComponentList = std::vector<std::unique_ptr<CGraphHtmlComp>>;

class CSessionReport {
public:
    explicit CSessionReport(CSessionViewerModel& viewer);
    ~CSessionReport();
    CSessionReport(const CSessionReport&) = delete;
    CSessionReport& operator=(const CSessionReport&) = delete;

    std::string GetReportFileName() const;
    // Rebuilds the components of the chosen format (0 bar, 1 X/Y) from the viewer's
    // traces (the session model's stored traces for viewer 0), in reverse list
    // order: 1, or 0 for an unknown format.
    int BuildReportComponents();
    // Sorts by the print sort key and order (stable; a key above 4 keeps the order),
    // then, with L/R grouping, moves each left point just before its right partner.
    void SortReportComponents();
    int WriteSessionReport();

    // The components of the chosen format, as last sorted.
    const CReportComponentList& Components() const;

private:
    CReportComponentList& List();

    CSessionViewerModel& m_viewer;
    CReportComponentList m_barComponents;
    CReportComponentList m_xyComponents;
};
