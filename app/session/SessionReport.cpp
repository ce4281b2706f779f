/*
 * Builds a session's HTML report page and one graph picture per trace, and announces the page to
 * the viewer model's observers. WriteSessionReport drives it all. It opens and checks the report
 * folders, then rebuilds the graph components of the chosen print format with
 * BuildReportComponents and orders them with SortReportComponents. It then collects the whole page
 * in memory while each row's picture is written into the held pictures folder. The page is written
 * only after every picture succeeded, and observers get either its path or an empty announcement,
 * so no earlier page stays on show.
 */
#include "app/session/SessionReport.h"

#include "app/session/GraphDrawing.h"
#include "app/session/HtmlEscape.h"
#include "app/session/ReportImages.h"
#include "app/session/SessionModel.h"
#include "app/session/SessionViewerModel.h"
#include "platform/base/BoundedFile.h"
#include "platform/base/OutputFile.h"
#include "platform/base/Result.h"
#include "platform/base/StableSort.h"
#include "platform/base/Strings.h"
#include "platform/ui/Prompter.h"
#include "store/protocol/ProtocolDatabase.h"
#include "store/protocol/TovricImage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

namespace {

// Width of every graph picture and of the Graph column; the heights are passed to the components,
// with kBarPairHeight used for rows that draw two traces in one bar picture.
constexpr int kImageWidth = 151;
constexpr int kBarHeight = 14;
constexpr int kBarPairHeight = 28;
constexpr int kXYHeight = 101;

// 0x00BBGGRR as 0xRRGGBB.
unsigned long Rgb(COLORREF color) {
    // Swaps the red and blue bytes so the colour can go into an HTML "#rrggbb" attribute; e.g.
    // 0x00112233 (BB=11, GG=22, RR=33) becomes 0x332211.
    return ((color & 0xFFUL) << 16) | (color & 0xFF00UL) | ((color >> 16) & 0xFFUL);
}

// Peak and drop are held as whole tenths: 125 prints as 12.5 with "%.1f".
double Tenths(long value) { return static_cast<double>(value) * 0.1; }

// The texts of a trace as the report shows them: without leading blanks.
std::string ItemText(const CMeasurementTrace& trace) { return TrimLeft(trace.m_ItemString); }
std::string PointText(const CMeasurementTrace& trace) { return TrimLeft(trace.m_PointString); }

// "  [<image name>: <point description>]" when the point and its image are known.
std::string PointLabel(const CMeasurementTrace& trace) {
    // A trace with no point text gets no label, even when its point id would resolve.
    if (PointText(trace).empty())
        return {};
    const CAnatomyPoint* point = graphdraw::PointOf(trace);
    const CProtocolDatabase* database = graphdraw::ProtocolDatabase();
    // Both the point and the protocol database must be found before the image is looked up; any
    // missing link yields an empty label.
    const CTovricImage* image = point && database ? database->m_pImageList->GetItemFromId(point->m_nIID) : nullptr;
    return image ? "  [" + image->m_strImageName + ": " + point->m_strDescription + "]" : std::string();
}

// Left and right of one point: the same meridian, point code and modifier code.
bool SamePlace(const CAnatomyPoint& a, const CAnatomyPoint& b) {
    return a.m_nMID == b.m_nMID && a.m_strPointCode == b.m_strPointCode && a.m_strModifierCode == b.m_strModifierCode;
}

// Keeps only the sign, so the comparison of two strcoll results or differences cannot be skewed by
// their size.
int Sign(long long difference) { return difference > 0 ? 1 : (difference < 0 ? -1 : 0); }

// The ascending comparison of the print sort key; 0 for an unknown key.
int CompareTraces(const CMeasurementTrace& a, const CMeasurementTrace& b, int key) {
    // Numeric keys are subtracted in long long so that the difference of two extreme values cannot
    // overflow; e.g. peak 30 against 50 gives Sign(-20) = -1. Keys 3 and 4 compare the trimmed
    // texts in the current locale's collation order.
    switch (key) {
    case 0: return Sign(static_cast<long long>(a.m_TraceID) - b.m_TraceID);
    case 1: return Sign(static_cast<long long>(a.m_Peak) - b.m_Peak);
    case 2: return Sign(static_cast<long long>(a.m_Drop) - b.m_Drop);
    case 3: return Sign(std::strcoll(ItemText(a).c_str(), ItemText(b).c_str()));
    case 4: return Sign(std::strcoll(PointText(a).c_str(), PointText(b).c_str()));
    default: return 0;
    }
}

// The page so far, written in one piece at the end.
class Page {
public:
    Page& operator<<(std::string_view text) {
        m_text.append(text);
        return *this;
    }
    // The format attribute lets the compiler check each Printf call's arguments against its
    // format; the page's literal percent signs are therefore written as "%%".
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        va_list args;
        va_start(args, format);
        m_text += StrFormatV(format, args);
        va_end(args);
    }
    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
};

std::string PersonName(const std::string& first, const std::string& last) { return first + " " + last; }

// Where a report goes: the report folder and its pictures folder, held as the
// program's own while the report is written.
struct ReportPlace {
    COwnFolder pages;
    COwnFolder images;
    // ERROR_SUCCESS until OpenReportPlace stores the result of opening each folder; the caller
    // reports any other value.
    long pagesError = ERROR_SUCCESS;    // why a folder could not be opened
    long imagesError = ERROR_SUCCESS;
};

// Opens the place of the page `pagePath` and says in words why the report may not
// go there, or nothing when it may. A folder that is missing is no refusal here:
// the report then cannot be written, and says so.
std::string OpenReportPlace(ReportPlace& place, const std::string& pagePath) {
    const auto folderWords = [](const std::string& folder) {
        return "The report was not written: the folder\n\n" + folder +
               "\n\nis a link to another place or a folder of another user, and the program writes its reports "
               "only into folders of its own. Nothing was written there.\n\nRemove the link, or put a folder of "
               "your own in its place; the program makes its folder itself at the next print.";
    };
    const auto fileWords = [](const std::string& file) {
        return "The report was not written: the file\n\n" + file +
               "\n\nis not one of this program's (it is a link, or a file of another user), and the program "
               "writes its reports only over files of its own. Nothing was written.\n\nMove that file away, "
               "then print again.";
    };
    // The checks run in a fixed order: pages folder, pictures folder, the page file, then the
    // pictures already there; the first refusal stops the rest, and the pictures folder is not
    // opened when the pages folder is refused.
    place.pagesError = CSessionModel::OpenReportFolder(place.pages, false);
    if (place.pagesError == ERROR_CANT_ACCESS_FILE)
        return folderWords(CSessionModel::GetReportFolder());
    place.imagesError = CSessionModel::OpenReportFolder(place.images, true);
    if (place.imagesError == ERROR_CANT_ACCESS_FILE)
        return folderWords(CSessionModel::GetReportImageFolder());
    if (place.pages.CheckEntry(NameOfPath(pagePath)) == ERROR_CANT_ACCESS_FILE)
        return fileWords(pagePath);
    // A picture's name depends on the rows it ends in; any report picture there
    // that is not the program's own could be one of this report's.
    for (const std::string& name : place.images.Names())
        if (IsReportImageName(name) && place.images.CheckEntry(name) == ERROR_CANT_ACCESS_FILE)
            return fileWords(CSessionModel::GetReportImageFolder() + name);
    // Errors other than ERROR_CANT_ACCESS_FILE are not refusals; they stay in pagesError and
    // imagesError for the caller, which then reports them as a folder that could not be opened.
    return {};
}

// Why the report was not written, when `what` ("the file", "the folder") at
// `path` could not be opened or written (`err`; `folderInPlace`: a folder holds
// the file's name): a full disk in the words of every write of the program that
// finds one.
std::string NotWrittenWords(const char* what, const std::string& path, long err, bool folderInPlace) {
    // A full disk wins over every other case, whatever the path or kind.
    if (err == ERROR_DISK_FULL)
        return "The disk is full: the report was not written, and nothing of it is shown or printed. Make room on "
               "the disk, then print again.";
    if (folderInPlace)
        return "The report was not written: in place of the file\n\n" + path +
               "\n\nthere is a folder. Nothing of it is shown or printed.\n\nMove or rename that folder, then print "
               "again.";
    // Only "the folder" reads "could not be opened"; any other `what` reads "could not be
    // written", followed by the system's text for `err` without trailing blanks.
    return std::string("The report was not written: ") + what + "\n\n" + path + "\n\ncould not be " +
           (std::string_view(what) == "the folder" ? "opened. " : "written. ") + TrimRight(OutputFileErrorText(err)) +
           "\n\nNothing of it is shown or printed.";
}

// Shows why the report was not written (NotWrittenWords) in one box.
void SayNotWritten(const char* what, const std::string& path, long err, bool folderInPlace) {
    AfxMessageBox(NotWrittenWords(what, path, err, folderInPlace), MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace

// Keeps a reference only: the viewer model must outlive this report.
CSessionReport::CSessionReport(CSessionViewerModel& viewer) : m_viewer(viewer) {}

CSessionReport::~CSessionReport() = default;

std::string CSessionReport::GetReportFileName() const {
    // The name follows the viewer's selected session id, so it must be read after that selection
    // is made.
    return CSessionModel::GetReportPageName(m_viewer.m_nSelectedSessionId);
}

CReportComponentList& CSessionReport::List() {
    // Any format other than 1 uses the bar list, so List and Components always return one of the
    // two lists.
    return m_viewer.m_nPrintTraceFormat == 1 ? m_xyComponents : m_barComponents;
}

const CReportComponentList& CSessionReport::Components() const {
    return m_viewer.m_nPrintTraceFormat == 1 ? m_xyComponents : m_barComponents;
}

int CSessionReport::BuildReportComponents() {
    const int format = m_viewer.m_nPrintTraceFormat;
    // An unknown format returns 0 before the list is cleared, so the previous components stay.
    if (format != 0 && format != 1)
        return 0;
    CReportComponentList& list = List();
    list.clear();
    CSessionModel* model = m_viewer.GetSessionModel();
    // Viewer 0 takes the session model's traces and other viewers their own; with no model the
    // list stays empty and the result is still 1.
    CTraceList* traces = m_viewer.GetViewerId() == 0 ? (model ? &model->GetTraces() : nullptr) : &m_viewer.m_Traces;
    if (!traces)
        return 1;
    for (CMeasurementTrace* trace : *traces) {
        if (format == 0)
            list.push_back(std::make_unique<CBarGraphHtmlComp>(&m_viewer, trace, kImageWidth, kBarHeight));
        else
            list.push_back(std::make_unique<CXYGraphHtmlComp>(&m_viewer, trace, kImageWidth, kXYHeight));
    }
    // Newest first, as the graph view lists them.
    std::reverse(list.begin(), list.end());
    return 1;
}

void CSessionReport::SortReportComponents() {
    CReportComponentList& list = List();
    // Order 1 flips the sign of every comparison; e.g. peaks 30 and 50 give -1 ascending, but +1
    // with order 1, so 50 then goes first.
    const int key = m_viewer.m_nPrintSortKey;
    const int sign = m_viewer.m_nPrintSortOrder == 1 ? -1 : 1;
    // The sort is stable, so traces with equal keys keep the newest-first order from
    // BuildReportComponents; a key outside 0..4 skips sorting entirely.
    if (key >= 0 && key <= 4)
        StableSort(list.begin(), list.end(), [&](const auto& a, const auto& b) {
            return sign * CompareTraces(*a->GetTrace(), *b->GetTrace(), key) < 0;
        });
    // Symmetry 1 is treated as the right side and 2 as the left; only traces with a point and no
    // item take part.
    if (!m_viewer.m_bPrintLRGrouping)
        return;
    // Each right point without an item takes its left partners just before it.
    const auto sided = [](const CGraphHtmlComp* comp, int symmetry) -> const CAnatomyPoint* {
        const CMeasurementTrace& trace = *comp->GetTrace();
        if (trace.m_PointID == 0 || !ItemText(trace).empty())
            return nullptr;
        const CAnatomyPoint* point = graphdraw::PointOf(trace);
        return point && point->m_nSymmetry == symmetry ? point : nullptr;
    };
    // The rights are gathered first because the loop below moves elements, and the raw pointers
    // stay valid across the moves of the unique_ptrs.
    std::vector<const CGraphHtmlComp*> rights;
    for (const auto& comp : list)
        if (sided(comp.get(), 1))
            rights.push_back(comp.get());
    // e.g. [L, X, R] with L and R at the same place becomes [X, L, R]; every left partner of R
    // moves, in list order, before it.
    for (const CGraphHtmlComp* right : rights) {
        const CAnatomyPoint* rightPoint = sided(right, 1);
        // Every left partner, in list order, goes just before the right one.
        CReportComponentList lefts;
        for (auto it = list.begin(); it != list.end();) {
            const CAnatomyPoint* left = sided(it->get(), 2);
            if (left && SamePlace(*left, *rightPoint)) {
                lefts.push_back(std::move(*it));
                it = list.erase(it);
            } else {
                ++it;
            }
        }
        // The right is searched again after the erasures, since removing lefts shifts its
        // position.
        const auto at = std::find_if(list.begin(), list.end(), [&](const auto& c) { return c.get() == right; });
        list.insert(at, std::make_move_iterator(lefts.begin()), std::make_move_iterator(lefts.end()));
    }
}

int CSessionReport::WriteSessionReport() {
    // Without a session model nothing is announced and 0 is returned.
    CSessionModel* model = m_viewer.GetSessionModel();
    if (!model)
        return 0;
    // Whatever a preview showed is not this page: it shows nothing, before any
    // box says why.
    const auto noPage = [this] {
        // An empty path in the command means there is no page to show.
        CShowHtmlFileCmd none;
        m_viewer.NotifyObservers(nullptr, &none);
        return 0;
    };
    const auto notWritten = [&noPage](const char* what, const std::string& where, long err, bool folderInPlace) {
        noPage();
        SayNotWritten(what, where, err, folderInPlace);
        return 0;
    };
    // Viewer 0 reports the model's session in progress; any other viewer reports the stored
    // session it has selected, and one that is not found yields no page.
    const bool current = m_viewer.GetViewerId() == 0;
    const CTestSession* session =
        current ? &model->m_TestSession : m_viewer.m_Sessions.GetItemFromId(m_viewer.m_nSelectedSessionId);
    if (!session)
        return noPage();
    // The folders stay held while the page and pictures are written: a link put in
    // their place meanwhile leads nowhere the report goes.
    const std::string path = GetReportFileName();
    ReportPlace place;
    // The place is checked before any component is built or any picture written, so a refusal
    // writes nothing.
    const std::string refusal = OpenReportPlace(place, path);
    if (!refusal.empty()) {
        noPage();
        AfxMessageBox(refusal, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    // When both folders failed, the pages folder is the one named.
    if (place.pagesError != ERROR_SUCCESS || place.imagesError != ERROR_SUCCESS) {
        const bool pages = place.pagesError != ERROR_SUCCESS;
        return notWritten("the folder",
                          pages ? CSessionModel::GetReportFolder() : CSessionModel::GetReportImageFolder(),
                          pages ? place.pagesError : place.imagesError, false);
    }
    // Components are rebuilt on every write, so the rows reflect the traces and print options as
    // they are now.
    BuildReportComponents();
    SortReportComponents();

    const CGraphDisplaySettings& settings = model->m_ViewerTraceSettings;
    const unsigned long peakColor = Rgb(settings.m_crPeak);
    const unsigned long dropColor = Rgb(settings.m_crDrop);
    const bool xy = m_viewer.m_nPrintTraceFormat == 1;
    // Archive rows are printed only for the session in progress, with the option on and archive
    // traces present.
    const bool archiveOn = current && m_viewer.m_bPrintArchive && !model->m_ArchiveTraces.IsEmpty();
    const auto E = [](std::string_view text) { return HtmlEscape(text); };

    Page page;
    // CRLF line ends are used throughout the page.
    page << "<HTML>\r\n<HEAD>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\r\n"
            "<TITLE>Tovric by Quillmar</TITLE>\r\n</HEAD>\r\n<BODY>\r\n\r\n";
    if (m_viewer.m_bPrintClinic) {
        // Only what the user filled in: a new install prints no "[clinic name]".
        const CClinicInfo& c = model->m_ClinicInfo;
        const auto filled = [&c, &E](std::string CClinicInfo::*member) { return E(c.FilledText(member)); };
        // The non-empty parts, joined by the separator.
        const auto join = [](std::initializer_list<std::string> parts, const char* separator) {
            std::string joined;
            for (const std::string& part : parts)
                if (!part.empty())
                    joined += (joined.empty() ? "" : separator) + part;
            return joined;
        };
        const auto labelled = [](const char* label, const std::string& text) {
            return text.empty() ? text : label + text;
        };
        const std::string name = filled(&CClinicInfo::m_strClinicName);
        const std::string slogan = filled(&CClinicInfo::m_strSlogan);
        // Every part is escaped before it is joined, so the "<br>" separators stay markup.
        const std::string address = join(
            {filled(&CClinicInfo::m_strAddress),
             join({filled(&CClinicInfo::m_strCity),
                   join({filled(&CClinicInfo::m_strState), filled(&CClinicInfo::m_strZip)}, " ")},
                  ", ")},
            "<br>\r\n");
        const std::string phone = join({labelled("Phone: ", filled(&CClinicInfo::m_strPhone)),
                                        labelled("Fax: ", filled(&CClinicInfo::m_strFax))},
                                       "    ");
        const std::string contact = join({labelled("Email: ", filled(&CClinicInfo::m_strEmail)),
                                          labelled("Website: ", filled(&CClinicInfo::m_strWebsite))},
                                         "    ");
        std::string block;
        if (!name.empty())
            block += "<b><font face=\"Arial\" size=\"6\">" + name + "</font></b><br>\r\n";
        if (!slogan.empty())
            block += "<i><b><font face=\"Arial\" size=\"3\">" + slogan + "</font></b></i><br>\r\n";
        for (const std::string* line : {&address, &phone, &contact})
            if (!line->empty())
                block += "<font face=\"Arial\" size=\"2\">" + *line + "</font><br>\r\n";
        if (!block.empty())
            page << "<p align=\"center\">" << block;
    }
    // Either list may be absent; the client and tester then count as unknown.
    const CClient* client = model->m_pClientList ? model->m_pClientList->GetItemFromId(session->m_PatientID) : nullptr;
    const CTester* tester = model->m_pTesterList ? model->m_pTesterList->GetItemFromId(session->m_TesterID) : nullptr;
    // What is known and nothing else: a session in progress has no number (and
    // perhaps no client or tester) until it is saved, and says so.
    std::string who = client ? E(PersonName(client->m_FirstName, client->m_LastName)) : std::string();
    // e.g. a client with id 42 gives "First Last (#42)", and no client with id 0 gives "Not saved
    // yet".
    if (session->m_SessionID != 0)
        who += std::string(who.empty() ? "" : " ") + "(#" + std::to_string(session->m_SessionID) + ")";
    else
        who += who.empty() ? "Not saved yet" : " (not saved yet)";
    const std::string testedBy =
        tester ? "&nbsp;Tested by " + E(PersonName(tester->m_FirstName, tester->m_LastName)) : std::string();
    page.Printf("<p align=\"left\">\r\n<font face=\"Arial\" size=\"2\"><b>\r\n\r\nSession description:&nbsp;</b> "
                "%s&nbsp;</font></p>\r\n<p align=\"left\">\r\n\r\n<font face=\"Arial\" size=\"2\">%s "
                "%s%s</font></p>\r\n",
                E(session->m_Description).c_str(), who.c_str(),
                E(session->m_Date.Format("%a %b %d, %Y %I:%M%p")).c_str(), testedBy.c_str());
    if (m_viewer.m_bPrintNotes)
        page.Printf("\r\n<p><font face=\"Arial\" size=\"2\"><b>Session Notes:</b></font></p>\r\n\r\n<p><font "
                    "face=\"Arial\" size=\"2\">\r\n%s</font></p>\r\n",
                    E(model->GetSessionNotes(session->m_SessionID, session->m_Notes)).c_str());
    // Viewer 0 takes the model's live trays; other viewers take their stored copies.
    const CHoldTrayList* trays = current ? model->m_pHoldTrayList.get() : &m_viewer.m_HoldTrays;
    // A heading only above items: trays that hold none print nothing.
    const bool anyItems = trays && std::any_of(trays->begin(), trays->end(),
                                               [](const CHoldTray* tray) { return !tray->m_Items.IsEmpty(); });
    if (m_viewer.m_bPrintHoldTrays && anyItems) {
        page << "\r\n<p><font face=\"Arial\" size=\"2\"><b>Hold Tray Items:</b></font></p>\r\n";
        for (const CHoldTray* tray : *trays) {
            if (tray->m_Items.IsEmpty())
                continue;
            page.Printf("<p><font face=\"Arial\" size=\"2\"><b>Tray: </b>%s</font></p>\r\n<table border=\"1\" "
                        "width=\"100%%\">\r\n",
                        E(tray->m_DisplayName).c_str());
            page << "  <tr>\r\n";
            // Four items fill a row; after each fourth cell the row is closed and a new one
            // opened.
            int cells = 0;
            for (const CHoldTrayItem* item : tray->m_Items) {
                page.Printf("    <td width=\"25%%\">%s</td>\r\n", E(item->GetDisplayString(model)).c_str());
                if (++cells % 4 == 0)
                    page << "  </tr>\r\n  <tr>\r\n";
            }
            page << "  </tr>\r\n</table>\r\n<p>&nbsp;</p>";
        }
        page << "\r\n<p>&nbsp;</p>";
    }
    // The grouped header has no Item column and a wider Point column, and it is used only when
    // archive printing is off.
    const bool grouped = m_viewer.m_bPrintLRGrouping && !m_viewer.m_bPrintArchive;
    page << "<div align=\"left\">  <table border=\"0\" width=\"100%\" align=\"left\">\r\n        <tr>\r\n";
    if (grouped) {
        page << "          <td width=\"500\" valign=\"top\" align=\"left\"><u><b><font "
                "face=\"Arial\">Point</font></b></u></td>\r\n          <td width=\"14\" valign=\"top\" "
                "align=\"left\"></td>\r\n";
    } else {
        page << "          <td width=\"390\" valign=\"top\" align=\"left\"><u><b><font "
                "face=\"Arial\">Point</font></b></u></td>\r\n          <td width=\"14\" valign=\"top\" "
                "align=\"left\"></td>\r\n          <td width=\"250\" valign=\"top\" align=\"left\"><u><b><font "
                "face=\"Arial\">Item</font></b></u></td>\r\n          <td width=\"14\" valign=\"top\" "
                "align=\"left\"></td>\r\n";
    }
    // The Graph column's width is the same constant every picture is built with.
    page.Printf("          <td width=\"%d\"><u><b><font face=\"Arial\">Graph</font></b></u>\r\n          <td "
                "width=\"100\" valign=\"top\" align=\"left\"><u><b><font face=\"Arial\">Peak</font></b></u></td>\r\n "
                "         <td width=\"100\" valign=\"top\" align=\"left\"><u><b><font "
                "face=\"Arial\">Drop</font></b></u></td>\r\n          <td width=\"14\" valign=\"top\" "
                "align=\"left\"></td>\r\n        </tr>\r\n",
                kImageWidth);

    // The picture of a row, written just before the row, and its tag. After one
    // picture that cannot be written no other is tried: the report fails.
    long pictureError = ERROR_SUCCESS;
    std::string failedPicture;
    // Sets the partner trace (null for a single trace) and, for bar pictures only, the height,
    // before the picture is written; X/Y pictures keep the size they were built with.
    const auto picture = [&](CGraphHtmlComp& comp, CMeasurementTrace* partner, int barHeight) {
        comp.SetPartnerTrace(partner);
        if (!xy)
            comp.SetSize(kImageWidth, barHeight);
        // Once a picture has failed, later rows still get their tags but no more files are
        // written; the page is then abandoned below.
        if (pictureError == ERROR_SUCCESS) {
            pictureError = comp.WritePng(place.images);
            if (pictureError != ERROR_SUCCESS)
                failedPicture = comp.GetImageFileName();
        }
        return comp.GetImageTag();
    };
    const CReportComponentList& list = List();
    // The index advances by one, or by two when a left/right pair shares a row.
    for (std::size_t i = 0; i < list.size();) {
        CGraphHtmlComp& comp = *list[i];
        CMeasurementTrace& trace = *comp.GetTrace();
        const std::string point = E(PointText(trace));
        const std::string label = E(PointLabel(trace));
        const std::string item = E(ItemText(trace));
        // The archive check runs before grouping: a trace with an archived match always gets its
        // own two-value row, marked "A", even when grouping is on.
        if (const CMeasurementTrace* archive = archiveOn ? graphdraw::FindArchiveTrace(*model, trace) : nullptr) {
            const std::string tag = picture(comp, nullptr, kBarPairHeight);
            page.Printf(
                "        <tr>\r\n          <td width=\"390\" valign=\"top\" align=\"left\"><font "
                "size=\"2\"><u>%s</u>%s</font></td>\r\n          <td width=\"14\" valign=\"top\" align=\"left\"></td>\r\n "
                "         <td width=\"250\" valign=\"top\" align=\"left\"><u><font size=\"2\">%s</font></u></td>\r\n   "
                "       <td width=\"14\" valign=\"top\" align=\"left\"><font size=\"2\">&nbsp;<br>A</font></td>\r\n    "
                "      <td width=\"%d\" valign=\"top\"><font size=\"2\">%s</font>\r\n          <td width=\"100\" "
                "valign=\"top\" align=\"left\"><font size=\"2\" color=\"#%06lx\">%.1f<br>%.1f</font></td>\r\n         "
                " <td width=\"100\" valign=\"top\" align=\"left\"><font size=\"2\" "
                "color=\"#%06lx\">%.1f<br>%.1f</font></td>\r\n          <td width=\"14\" valign=\"top\" "
                "align=\"left\"></td>\r\n        </tr>\r\n",
                point.c_str(), label.c_str(), item.c_str(), comp.GetWidth(), tag.c_str(), peakColor,
                Tenths(trace.m_Peak), Tenths(archive->m_Peak), dropColor, Tenths(trace.m_Drop), Tenths(archive->m_Drop));
            ++i;
            continue;
        }
        if (m_viewer.m_bPrintLRGrouping) {
            // With grouping on, the last component has no successor to pair with and gets no row.
            if (i + 1 == list.size())
                break;
            const CAnatomyPoint* first = graphdraw::PointOf(trace);
            // Traces with an item, or with no point or no side, get no row while grouping is on.
            if (!item.empty() || !first || first->m_nSymmetry == 0) {
                ++i;
                continue;
            }
            CMeasurementTrace* next = list[i + 1]->GetTrace();
            const CAnatomyPoint* second = next ? graphdraw::PointOf(*next) : nullptr;
            // A successor with no point is passed over together with the current trace.
            if (!second) {
                i += 2;
                continue;
            }
            // A partner with an item is no partner: grouping leaves out every trace
            // with an item, as the option says.
            if (!SamePlace(*first, *second) || first->m_nSymmetry == second->m_nSymmetry ||
                !ItemText(*next).empty()) {
                ++i;
                continue;
            }
            // The current trace draws the pair's picture with its successor as partner; both get
            // their peak and drop in the two lines of the same cells.
            const std::string tag = picture(comp, next, kBarPairHeight);
            page.Printf("        <tr>\r\n          <td width=\"500\" valign=\"top\" align=\"left\"><font "
                        "size=\"2\"><u>%s<br>%s</u><br>%s</font></td>\r\n          <td width=\"14\" valign=\"top\" "
                        "align=\"left\"><font size=\"2\">L<br>R</font></td>\r\n          <td width=\"%d\" "
                        "valign=\"top\"><font size=\"2\">%s</font>\r\n          <td width=\"100\" valign=\"top\" "
                        "align=\"left\"><font size=\"2\" color=\"#%06lx\">%.1f<br>%.1f</font></td>\r\n          <td "
                        "width=\"100\" valign=\"top\" align=\"left\"><font size=\"2\" "
                        "color=\"#%06lx\">%.1f<br>%.1f</font></td>\r\n          <td width=\"14\" valign=\"top\" "
                        "align=\"left\"></td>\r\n        </tr>\r\n",
                        point.c_str(), E(PointText(*next)).c_str(), label.c_str(), comp.GetWidth(), tag.c_str(),
                        peakColor, Tenths(trace.m_Peak), Tenths(next->m_Peak), dropColor, Tenths(trace.m_Drop),
                        Tenths(next->m_Drop));
            i += 2;
            continue;
        }
        // A plain row: one trace, single-bar height, one value per column.
        const std::string tag = picture(comp, nullptr, kBarHeight);
        page.Printf("        <tr>\r\n          <td width=\"390\" valign=\"top\" align=\"left\"><font "
                    "size=\"2\"><u>%s</u>%s</font></td>\r\n          <td width=\"14\" valign=\"top\" "
                    "align=\"left\"></td>\r\n          <td width=\"250\" valign=\"top\" align=\"left\"><u><font "
                    "size=\"2\">%s</font></u></td>\r\n          <td width=\"14\" valign=\"top\" "
                    "align=\"left\"></td>\r\n          <td width=\"%d\" valign=\"top\"><font "
                    "size=\"2\">%s</font>\r\n          <td width=\"100\" valign=\"top\" align=\"left\"><font "
                    "size=\"2\" color=\"#%06lx\">%.1f</font></td>\r\n          <td width=\"100\" valign=\"top\" "
                    "align=\"left\"><font size=\"2\" color=\"#%06lx\">%.1f</font></td>\r\n          <td "
                    "width=\"14\" valign=\"top\" align=\"left\"></td>\r\n        </tr>\r\n",
                    point.c_str(), label.c_str(), item.c_str(), comp.GetWidth(), tag.c_str(), peakColor,
                    Tenths(trace.m_Peak), dropColor, Tenths(trace.m_Drop));
        ++i;
    }
    // The page is now complete in memory and nothing has been written for it yet.
    page << "  </table>\r\n</div>\r\n\r\n</BODY>\r\n<p>&nbsp;</p><p>&nbsp;</p><p>&nbsp;</p></HTML>\r\n\r\n\r\n";

    // The whole page with every picture, or none: a page that cannot be written is
    // said, and no earlier page is shown for it. It holds the client's name and the
    // session's notes: the owner's alone.
    if (pictureError != ERROR_SUCCESS)
        return notWritten("the file", failedPicture, pictureError,
                          place.images.CheckEntry(NameOfPath(failedPicture)) == ERROR_ACCESS_DENIED);
    // The page is written into the held pages folder under the bare file name, not by the full
    // path.
    if (const long err = WritePrivateOutputFile(place.pages, NameOfPath(path), page.Text()); err != ERROR_SUCCESS)
        return notWritten("the file", path, err, place.pages.CheckEntry(NameOfPath(path)) == ERROR_ACCESS_DENIED);
    // Only now, after every picture and the page are written, is the path announced and 1
    // returned.
    CShowHtmlFileCmd cmd(path);
    m_viewer.NotifyObservers(nullptr, &cmd);
    return 1;
}
