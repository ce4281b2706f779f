// List printing: the table layout arithmetic, the page-number text, the setup
// dialog's margin check, and whole print runs into PDF files read back with
// poppler's pdfinfo and pdftotext (page count, texts, column positions).
#include "widgets/ListCtrlPrint.h"

#include "platform/ui/ControlId.h"
#include "testing/ScriptedPrompter.h"
#include "testing/TestEnvironment.h"
#include "testing/WhenModal.h"
#include "widgets/FontSource.h"
#include "widgets/ListCtrlEx.h"
#include "widgets/ListPrintSetup.h"
#include "widgets/PrintStatus.h"
#include "PdfTools.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTabWidget>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using pdftools::PdfPages;
using pdftools::PdfText;
using pdftools::RunTool;
using pdftools::Tool;

// --- Layout arithmetic ---

TEST(ListPrintLayoutTest, ColumnsKeepTheirProportions) {
    struct Case {
        std::vector<int> widths;
        int page;
        std::vector<int> positions;
    } cases[] = {
        {{100, 200, 100}, 2000, {0, 500, 1500, 2000}},
        {{1, 1, 1}, 100, {0, 33, 66, 100}},  // truncated, the last one exact
        {{50}, 9000, {0, 9000}},
        {{0, 0}, 2000, {}},                  // no width at all: nothing to scale
        {{}, 2000, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScaleColumnPositions(c.widths, c.page), c.positions) << c.widths.size() << " columns";
}

TEST(ListPrintLayoutTest, RowsPerPageAndPageCount) {
    // (height / (row + 1)) - 1 rows a page; rows / rows-per-page + 1 pages.
    EXPECT_EQ(ListRowsPerPage(3100, 99), 30);
    EXPECT_EQ(ListRowsPerPage(199, 99), 0);  // not even one row: the job refuses it
    EXPECT_EQ(ListPageCount(100, 30), 4u);
    EXPECT_EQ(ListPageCount(70, 30), 3u);
    EXPECT_EQ(ListPageCount(90, 30), 4u);  // the last page then holds no row
    EXPECT_EQ(ListPageCount(1, 30), 1u);
}

TEST(ListPrintLayoutTest, PageNumberFormatIsNeverHandedToPrintf) {
    struct Case {
        const char* format;
        const char* text;
    } cases[] = {
        {"Page %d of %d", "Page 2 of 4"},
        {"%d/%d %d", "2/4 %d"},
        {"%s %n %x %d", "%s %n %x 2"},
        {"100%% done, %d", "100% done, 2"},
        {"trailing %", "trailing %"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatPageNumber(c.format, 2, 4), c.text) << c.format;
}

// --- Print runs ---

class FixedFonts : public IFontSource {
public:
    void EnumFonts(const std::function<bool(const LOGFONT&, DWORD)>& proc) override {
        for (const char* face : {"Arial", "Courier New", "Times New Roman"}) {
            LOGFONT font;
            font.lfHeight = 16;
            SetFaceName(font, face);
            if (!proc(font, TRUETYPE_FONTTYPE))
                return;
        }
    }
};

// A job with a fixed number of rows a page that records the pages it prints and
// can press Cancel in the status window while printing a page.
class TestJob : public CListCtrlPrint {
public:
    int forcedRowsPerPage = 0;
    UINT cancelOnPage = 0;
    std::vector<UINT> printed;

    void OnBeginPrinting(QPrinter* pDC, CPrintInfo* pInfo) override {
        CListCtrlPrint::OnBeginPrinting(pDC, pInfo);
        if (forcedRowsPerPage > 0 && pInfo->m_bContinuePrinting) {
            m_nRowsPerPage = forcedRowsPerPage;
            pInfo->SetMaxPage(ListPageCount(m_nRowCount, m_nRowsPerPage));
        }
    }
    void OnPrint(QPainter* pDC, CPrintInfo* pInfo) override {
        printed.push_back(pInfo->m_nCurPage);
        CListCtrlPrint::OnPrint(pDC, pInfo);
        if (pInfo->m_nCurPage == cancelOnPage) {
            // The user's click arrives as an event, seen when the job pumps events.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* status = qobject_cast<CPrintStatus*>(w); status != nullptr && status->isVisible())
                    QMetaObject::invokeMethod(GetDlgItem<QPushButton>(status, IDCANCEL), &QPushButton::click,
                                              Qt::QueuedConnection);
        }
    }
};

// The left edge of each word of a page, by word (the first occurrence).
std::map<std::string, double> WordLefts(const std::string& pdf, int page) {
    const std::string html =
        RunTool("pdftotext", {QStringLiteral("-bbox"), QStringLiteral("-f"), QString::number(page),
                              QStringLiteral("-l"), QString::number(page), QString::fromStdString(pdf),
                              QStringLiteral("-")});
    std::map<std::string, double> lefts;
    const QRegularExpression word(QStringLiteral("<word xMin=\"([0-9.]+)\"[^>]*>([^<]*)</word>"));
    auto it = word.globalMatch(QString::fromStdString(html));
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        lefts.emplace(m.captured(2).toStdString(), m.captured(1).toDouble());
    }
    return lefts;
}

// A job whose cells keep to their columns (as the record grid's), counting the
// cell reads.
class WrappingJob : public TestJob {
public:
    WrappingJob() { m_bWrapCells = true; }
    mutable int reads = 0;

protected:
    std::string GetCellText(int row, int column) const override {
        ++reads;
        return TestJob::GetCellText(row, column);
    }
};

// The words of a page with their tops, "top:word" in reading order, but for the
// page number's ("Page 2", "Page 2 of 5").
std::vector<std::string> PageWords(const std::string& pdf, int page) {
    const std::string html =
        RunTool("pdftotext", {QStringLiteral("-bbox"), QStringLiteral("-f"), QString::number(page),
                              QStringLiteral("-l"), QString::number(page), QString::fromStdString(pdf),
                              QStringLiteral("-")});
    std::vector<std::string> words;
    const QRegularExpression word(QStringLiteral("<word xMin=\"[0-9.]+\" yMin=\"([0-9.]+)\"[^>]*>([^<]*)</word>"));
    const QRegularExpression pageNumber(QStringLiteral("^(Page|of|[0-9]+)$"));
    auto it = word.globalMatch(QString::fromStdString(html));
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (!pageNumber.match(m.captured(2)).hasMatch())
            words.push_back((m.captured(1) + ':' + m.captured(2)).toStdString());
    }
    return words;
}

class ListPrintTest : public tovtest::TovricTest {
protected:
    void SetUp() override {
        TovricTest::SetUp();
        if (Tool("pdfinfo").empty() || Tool("pdftotext").empty())
            GTEST_SKIP() << "poppler-utils are not installed";
        m_previousFonts = SetFontSource(&m_fonts);
    }
    void TearDown() override {
        SetFontSource(m_previousFonts);
        TovricTest::TearDown();
    }

    // A list of `rows` rows under the columns Alpha, Beta, Gamma (100, 200, 100 wide).
    void Fill(int rows, std::vector<int> widths = {100, 200, 100}) {
        const char* headings[] = {"Alpha", "Beta", "Gamma"};
        for (int c = 0; c < 3; ++c)
            m_list.InsertColumn(c, headings[c], LVCFMT_LEFT, widths[static_cast<std::size_t>(c)]);
        for (int r = 0; r < rows; ++r) {
            char text[16];
            std::snprintf(text, sizeof text, "row%03d", r);
            m_list.InsertItem(r, text);
            m_list.SetItemText(r, 1, "b");
            m_list.SetItemText(r, 2, "c");
        }
    }

    void Prepare(TestJob& job) {
        job.m_pList = &m_list;
        job.m_strTitle = "Items";
        job.m_strPageHead = "Inventory";
        job.m_strPageFooter = "Printed by the test";
        job.m_strPageFormat = "Page %d of %d";
    }

    // The setup dialog opens next; `edit` may change it before Print is pressed.
    static void AcceptSetup(std::function<void(QWidget*)> edit = {}) {
        tovtest::WhenModal([edit](QWidget* dlg) {
            if (edit)
                edit(dlg);
            tovtest::ClickButton(dlg, IDOK);
        });
    }

    CListCtrlEx m_list;
    FixedFonts m_fonts;
    IFontSource* m_previousFonts = nullptr;
};

TEST_F(ListPrintTest, HundredRowsAtThirtyAPagePrintFourPages) {
    Fill(100);
    TestJob job;
    Prepare(job);
    job.forcedRowsPerPage = 30;
    const std::string pdf = AppFile("list.pdf");
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectPrint("", pdf);
    AcceptSetup();

    job.OnFilePrint();

    EXPECT_EQ(job.printed, (std::vector<UINT>{1, 2, 3, 4}));
    ASSERT_EQ(PdfPages(pdf), 4);
    const std::string page2 = PdfText(pdf, 2);
    EXPECT_NE(page2.find("Page 2 of 4"), std::string::npos) << page2;
    EXPECT_NE(page2.find("Inventory"), std::string::npos);
    EXPECT_NE(page2.find("Printed by the test"), std::string::npos);
    // Rows 30 to 59 are on page 2.
    EXPECT_NE(page2.find("row030"), std::string::npos);
    EXPECT_NE(page2.find("row059"), std::string::npos);
    EXPECT_EQ(page2.find("row029"), std::string::npos);
    EXPECT_EQ(page2.find("row060"), std::string::npos);
    EXPECT_NE(PdfText(pdf, 4).find("row099"), std::string::npos);

    // Headings start at their column positions: 0, 1/4 and 3/4 of the table.
    const auto lefts = WordLefts(pdf, 1);
    ASSERT_TRUE(lefts.count("Alpha") && lefts.count("Beta") && lefts.count("Gamma"));
    const double first = lefts.at("Beta") - lefts.at("Alpha");
    const double second = lefts.at("Gamma") - lefts.at("Beta");
    EXPECT_NEAR(second / first, 2.0, 0.02);
    EXPECT_EQ(job.GetColumnPositions().size(), 4u);
}

// Wrapped cells: a run printed from its first page lays each page out as it
// prints it, reading each cell once (the row that opens the next page twice at
// most), and gives the same pages as a run that plans every page first because
// its page number shows the page count: the same page breaks, row heights and
// lines. The list has one-line cells, cells wider than their column and cells of
// several lines.
TEST_F(ListPrintTest, WrappedPagesLaidOutAsPrintedAreThePlannedPages) {
    Fill(150);
    for (int r = 0; r < 150; ++r) {
        if (r % 5 == 1) {
            std::string wide = "wide" + std::to_string(r);
            for (int i = 0; i < 8; ++i)
                wide += " words that run past the column";
            m_list.SetItemText(r, 1, wide.c_str());
        } else if (r % 7 == 3) {
            m_list.SetItemText(r, 2, ("first" + std::to_string(r) + "\nsecond\r\nthird").c_str());
        }
    }
    struct Run {
        const char* format;
        WrappingJob job;
        std::string pdf;
    } runs[] = {{"Page %d", {}, AppFile("as-printed.pdf")}, {"Page %d of %d", {}, AppFile("planned.pdf")}};
    for (Run& run : runs) {
        Prepare(run.job);
        run.job.m_strPageFormat = run.format;
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectPrint("", run.pdf);
        AcceptSetup();
        run.job.OnFilePrint();
    }
    const int pages = PdfPages(runs[1].pdf);
    const int rowsPerPage = runs[1].job.GetRowsPerPage();
    ASSERT_GT(rowsPerPage, 0);
    ASSERT_GT(pages, (150 + rowsPerPage - 1) / rowsPerPage) << "no row took more than one line";
    EXPECT_EQ(PdfPages(runs[0].pdf), pages);
    std::vector<UINT> all;
    for (int page = 1; page <= pages; ++page)
        all.push_back(static_cast<UINT>(page));
    EXPECT_EQ(runs[0].job.printed, all);
    EXPECT_EQ(runs[1].job.printed, all);
    for (int page = 1; page <= pages; ++page) {
        const std::vector<std::string> words = PageWords(runs[1].pdf, page);
        EXPECT_GT(words.size(), 20u) << page;
        EXPECT_EQ(PageWords(runs[0].pdf, page), words) << "page " << page;
    }
    EXPECT_NE(PdfText(runs[0].pdf, pages).find("row149"), std::string::npos);
    const int cells = 150 * 3;
    EXPECT_GE(runs[0].job.reads, cells);
    EXPECT_LE(runs[0].job.reads, cells + pages * 3) << "the cells were read before the pages were printed";
}

TEST_F(ListPrintTest, CancelDuringPageTwoSendsNoThirdPage) {
    Fill(70);  // 3 pages at 30 rows
    TestJob job;
    Prepare(job);
    job.forcedRowsPerPage = 30;
    job.cancelOnPage = 2;
    const std::string pdf = AppFile("cancelled.pdf");
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectPrint("", pdf);
    AcceptSetup();

    job.OnFilePrint();

    EXPECT_TRUE(CPrintStatus::UserAbort());
    EXPECT_EQ(job.printed, (std::vector<UINT>{1, 2}));
    // A PDF cannot be withdrawn: it keeps the two pages sent before the cancel.
    EXPECT_EQ(PdfPages(pdf), 2);
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<CPrintStatus*>(w), nullptr) << "the status window outlived the job";
}

TEST_F(ListPrintTest, EmptyListPrintsNothingAndAsksNothing) {
    Fill(0);
    TestJob job;
    Prepare(job);
    tovtest::ScriptedPrompter prompts;  // any dialog or box would fail the test
    job.OnFilePrint();
    EXPECT_TRUE(job.printed.empty());
    EXPECT_TRUE(prompts.Shown().empty());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(ListPrintTest, RunsThatCannotPrintSaySoAndLeaveNoFile) {
    struct Case {
        const char* name;
        std::vector<int> widths;
        int margin;          // top and bottom, millimetres
        bool missingFolder;  // the output file's folder does not exist
        const char* message;
    } cases[] = {
        {"no row fits", {100, 200, 100}, 150, false, "not even one row fits"},
        {"no column width", {0, 0, 0}, 10, false, "columns have no width"},
        {"cannot start", {100, 200, 100}, 10, true, "Failed to create file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_list.DeleteAllItems();
        while (m_list.GetColumnCount() > 0)
            m_list.DeleteColumn(0);
        Fill(5, c.widths);
        TestJob job;
        Prepare(job);
        const std::string pdf = c.missingFolder ? AppFile("missing/out.pdf") : AppFile("refused.pdf");
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectPrint("", pdf).ExpectMessageBox(IDOK, c.message);
        const std::string margin = std::to_string(c.margin);
        AcceptSetup([margin](QWidget* dlg) {
            SetDlgItemText(dlg, CListPrintSetup::IDC_MARGIN_TOP, margin);
            SetDlgItemText(dlg, CListPrintSetup::IDC_MARGIN_BOTTOM, margin);
        });
        job.OnFilePrint();
        EXPECT_TRUE(job.printed.empty());
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(pdf)));
    }
}

// --- The setup dialog ---

class ListPrintSetupTest : public tovtest::TovricTest {
protected:
    void SetUp() override {
        TovricTest::SetUp();
        m_previousFonts = SetFontSource(&m_fonts);
    }
    void TearDown() override {
        SetFontSource(m_previousFonts);
        TovricTest::TearDown();
    }
    FixedFonts m_fonts;
    IFontSource* m_previousFonts = nullptr;
};

TEST_F(ListPrintSetupTest, MarginsOutsideZeroToThreeHundredAreRefused) {
    struct Case {
        const char* text;
        bool accepted;
    } cases[] = {{"301", false}, {"999", false}, {"300", true}, {"0", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CListPrintSetup dlg;
        tovtest::ScriptedPrompter prompts;
        if (!c.accepted)
            prompts.ExpectMessageBox(IDOK, "Please enter an integer between 0 and 300.");
        bool stayedOpen = false;
        int tabShown = -1;
        tovtest::WhenModal([&](QWidget* modal) {
            SetDlgItemText(modal, CListPrintSetup::IDC_MARGIN_LEFT, c.text);
            tovtest::ClickButton(modal, IDOK);
            stayedOpen = modal->isVisible();
            tabShown = GetDlgItem<QTabWidget>(modal, CListPrintSetup::IDC_TAB)->currentIndex();
            if (stayedOpen)
                tovtest::ClickButton(modal, IDCANCEL);
        });
        const int result = dlg.DoModal();
        EXPECT_EQ(result, c.accepted ? IDOK : IDCANCEL);
        EXPECT_EQ(stayedOpen, !c.accepted);
        if (c.accepted) {
            EXPECT_EQ(dlg.m_rcMargin.left, std::stoi(c.text));
        } else {
            EXPECT_EQ(tabShown, 1);              // the Margins page, to show the box
            EXPECT_EQ(dlg.m_rcMargin.left, 10);  // nothing written back
        }
    }
}

TEST_F(ListPrintSetupTest, ShowsTheValuesAndGivesBackTheChosenOnes) {
    CListPrintSetup dlg;
    dlg.m_strFontHeader = "Courier New";
    dlg.m_strFontContent = "No Such Font";
    dlg.m_strFontFooter = "Times New Roman";
    dlg.m_strHeader = "Inventory";
    dlg.m_strPageFormat = "Page %d of %d";
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectPrint("Office");
    std::map<int, std::string> shown;
    tovtest::WhenModal([&](QWidget* modal) {
        for (int id : {CListPrintSetup::IDC_HEADER_FONT, CListPrintSetup::IDC_CONTENT_FONT,
                       CListPrintSetup::IDC_HEADER_SIZE, CListPrintSetup::IDC_FOOTER_SIZE,
                       CListPrintSetup::IDC_HEADER_TEXT, CListPrintSetup::IDC_PAGE_FORMAT,
                       CListPrintSetup::IDC_MARGIN_TOP})
            shown[id] = GetDlgItemText(modal, id);
        tovtest::ClickButton(modal, CListPrintSetup::IDC_PRINTER_SETUP);
        SetDlgItemText(modal, CListPrintSetup::IDC_CONTENT_SIZE, "14");
        SetDlgItemText(modal, CListPrintSetup::IDC_FOOTER_TEXT, "Confidential");
        SetDlgItemText(modal, CListPrintSetup::IDC_MARGIN_BOTTOM, "25");
        tovtest::ClickButton(modal, IDOK);
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);

    EXPECT_EQ(shown[CListPrintSetup::IDC_HEADER_FONT], "Courier New");
    EXPECT_EQ(shown[CListPrintSetup::IDC_CONTENT_FONT], "Arial");  // the first font for a missing name
    EXPECT_EQ(shown[CListPrintSetup::IDC_HEADER_SIZE], "12");
    EXPECT_EQ(shown[CListPrintSetup::IDC_FOOTER_SIZE], "6");
    EXPECT_EQ(shown[CListPrintSetup::IDC_HEADER_TEXT], "Inventory");
    EXPECT_EQ(shown[CListPrintSetup::IDC_PAGE_FORMAT], "Page %d of %d");
    EXPECT_EQ(shown[CListPrintSetup::IDC_MARGIN_TOP], "10");
    ASSERT_EQ(prompts.Shown().size(), 1u);
    EXPECT_NE(prompts.Shown()[0].type & PD_PRINTSETUP, 0u);

    EXPECT_EQ(dlg.m_strFontContent, "Arial");
    EXPECT_EQ(dlg.m_nSizeContent, 14);
    EXPECT_EQ(dlg.m_nSizeHeader, 12);
    EXPECT_EQ(dlg.m_strFooter, "Confidential");
    EXPECT_EQ(dlg.m_rcMargin.bottom, 25);
}

}  // namespace
