// CPropertySheet and CPropertyPage driven modally: pages set up when first shown,
// OK, Apply and Cancel reaching only the pages that were shown, a page refusing to
// be left, the modified mark enabling Apply, Cancel turning into Close; and the
// help file opener.
#include "platform/ui/HtmlHelp.h"
#include "platform/ui/PropertySheet.h"

#include "testing/ScriptedPrompter.h"
#include "testing/TestEnvironment.h"
#include "testing/WhenModal.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int IDC_VALUE = 1000;

// A page that notes what it is asked, under its name.
class CNotingPage : public CPropertyPage {
public:
    CNotingPage(const std::string& name, std::vector<std::string>& log) : CPropertyPage(100, name), m_log(log) {
        auto* layout = new QVBoxLayout(this);
        auto* edit = new QLineEdit(this);
        SetControlId(edit, IDC_VALUE);
        layout->addWidget(edit);
    }
    bool OnInitDialog() override {
        m_log.push_back(GetCaption() + " init");
        SetDlgItemText(IDC_VALUE, value);
        return CPropertyPage::OnInitDialog();
    }
    bool OnSetActive() override {
        m_log.push_back(GetCaption() + " active");
        return true;
    }
    bool OnKillActive() override {
        m_log.push_back(GetCaption() + " kill");
        value = GetDlgItemText(IDC_VALUE);
        return value != "bad";
    }
    void OnOK() override {
        m_log.push_back(GetCaption() + " ok");
        CPropertyPage::OnOK();
    }
    void OnCancel() override { m_log.push_back(GetCaption() + " cancel"); }

    std::string value;

private:
    std::vector<std::string>& m_log;
};

QTabBar* Tabs(QWidget* sheet) { return sheet->findChild<QTabBar*>(); }

class PropertySheetTest : public tovtest::TovricTest {
protected:
    std::vector<std::string> log;
    CNotingPage first{"First", log};
    CNotingPage second{"Second", log};
    CNotingPage third{"Third", log};
    std::unique_ptr<CPropertySheet> sheet = std::make_unique<CPropertySheet>("Sheet");

    void SetUp() override {
        tovtest::TovricTest::SetUp();
        for (CNotingPage* page : {&first, &second, &third})
            sheet->AddPage(page);
    }
};

TEST(PropertySheet, OkAndCancelReachOnlyThePagesThatWereShown) {
    struct Case {
        int button;
        int expected;
        std::vector<std::string> endLog;
    };
    const Case cases[] = {
        {IDOK, IDOK, {"Second kill", "First ok", "Second ok"}},
        {IDCANCEL, IDCANCEL, {"First cancel", "Second cancel"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        std::vector<std::string> log;
        CNotingPage first("First", log), second("Second", log), third("Third", log);
        CPropertySheet sheet("Sheet");
        for (CNotingPage* page : {&first, &second, &third})
            sheet.AddPage(page);
        tovtest::WhenModal([&](QWidget* modal) {
            Tabs(modal)->setCurrentIndex(1);
            tovtest::ClickButton(modal, c.button);
        });
        EXPECT_EQ(sheet.DoModal(), c.expected);
        // The first page is set up as the sheet shows, the second when its tab is
        // chosen, the third never.
        ASSERT_GE(log.size(), 5u);
        EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 5),
                  (std::vector<std::string>{"First init", "First active", "First kill", "Second init", "Second active"}));
        EXPECT_EQ(std::vector<std::string>(log.begin() + 5, log.end()), c.endLog);
        EXPECT_FALSE(third.IsCreated());
    }
}

// A page whose Apply does something else than its OK (say, keeps a timer running
// that OK stops): Apply asks OnApply, OK asks OnOK.
TEST(PropertySheet, ApplyAsksOnApplyAndOkAsksOnOk) {
    struct ApplyingPage : CNotingPage {
        using CNotingPage::CNotingPage;
        bool OnApply() override {
            log.push_back("apply");
            return true;
        }
        std::vector<std::string> log;
    };
    std::vector<std::string> log;
    ApplyingPage page("Page", log);
    CPropertySheet sheet("Sheet");
    sheet.AddPage(&page);
    tovtest::WhenModal([&](QWidget* modal) {
        page.SetModified();
        tovtest::ClickButton(modal, ID_APPLY_NOW);
        EXPECT_EQ(page.log, std::vector<std::string>{"apply"});
        log.clear();
        tovtest::ClickButton(modal, IDOK);
    });
    EXPECT_EQ(sheet.DoModal(), IDOK);
    EXPECT_EQ(page.log, std::vector<std::string>{"apply"});
    EXPECT_EQ(log, (std::vector<std::string>{"Page kill", "Page ok"}));
}

TEST_F(PropertySheetTest, APageThatRefusesItsDataKeepsTheFocusAndTheSheetOpen) {
    first.value = "bad";
    tovtest::WhenModal([&](QWidget* modal) {
        Tabs(modal)->setCurrentIndex(2);
        EXPECT_EQ(Tabs(modal)->currentIndex(), 0);
        EXPECT_EQ(sheet->GetActiveIndex(), 0);
        tovtest::ClickButton(modal, IDOK);
        EXPECT_TRUE(modal->isVisible());   // OK refused too
        SetDlgItemText(&first, IDC_VALUE, "good");
        tovtest::ClickButton(modal, IDOK);
    });
    EXPECT_EQ(sheet->DoModal(), IDOK);
    EXPECT_EQ(first.value, "good");
    EXPECT_FALSE(third.IsCreated());
}

TEST_F(PropertySheetTest, TheModifiedMarkEnablesApplyAndCancelToCloseLeavesOnlyClose) {
    tovtest::WhenModal([&](QWidget*) {
        QPushButton* apply = sheet->GetButton(ID_APPLY_NOW);
        EXPECT_TRUE(apply->isVisible());
        EXPECT_FALSE(apply->isEnabled());
        EXPECT_FALSE(sheet->GetButton(IDHELP)->isVisible());
        first.SetModified();
        EXPECT_TRUE(apply->isEnabled());
        log.clear();
        apply->click();
        EXPECT_EQ(log, (std::vector<std::string>{"First kill", "First ok"}));
        EXPECT_FALSE(apply->isEnabled());
        EXPECT_FALSE(first.IsModified());
        first.CancelToClose();
        EXPECT_FALSE(sheet->GetButton(IDCANCEL)->isEnabled());
        EXPECT_EQ(sheet->GetButton(IDOK)->text(), "Close");
        sheet->GetButton(IDOK)->click();
    });
    EXPECT_EQ(sheet->DoModal(), IDOK);
}

TEST_F(PropertySheetTest, ApplyLeftOutAndPagesOutlivingTheSheet) {
    sheet->m_psh.dwFlags |= PSH_NOAPPLYNOW;
    tovtest::WhenModal([&](QWidget* modal) {
        EXPECT_FALSE(sheet->GetButton(ID_APPLY_NOW)->isVisible());
        tovtest::ClickButton(modal, IDCANCEL);
    });
    EXPECT_EQ(sheet->DoModal(), IDCANCEL);
    sheet.reset();   // the pages are the test's and live on
    EXPECT_EQ(first.parent(), nullptr);
    EXPECT_EQ(third.parent(), nullptr);
}

class HelpFileTest : public tovtest::TovricTest {};

TEST_F(HelpFileTest, AMissingFileIsNamedAndAnExistingOneHandedToTheViewer) {
    std::vector<std::string> opened;
    SetHelpOpener([&](const std::string& path) {
        opened.push_back(path);
        return true;
    });
    const std::string path = AppFile("tovric.chm");
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, "Cannot find the help file " + path);
        EXPECT_FALSE(ShowHelpFile(path));
        EXPECT_EQ(prompts.Shown().at(0).Icon(), static_cast<UINT>(MB_ICONERROR));
    }
    std::ofstream(path) << "help";
    EXPECT_TRUE(ShowHelpFile(path));
    EXPECT_EQ(opened, std::vector<std::string>{path});
    SetHelpOpener(nullptr);
}

// The guide's places: entry pages beside the first page, a topic's anchor after the
// file name only (a '#' in a folder's name is part of the path), the anchor handed
// to the viewer with the file.
TEST_F(HelpFileTest, EntriesAndTopicsAreFilesBesideTheFirstPageAndAnAnchorFollowsTheFileName) {
    const std::string guide = Root() + "/C#/help/";
    std::filesystem::create_directories(guide);
    const std::string contents = guide + "contents.html";
    EXPECT_EQ(HelpEntryFile(contents, HelpEntry::Contents), contents);
    EXPECT_EQ(HelpEntryFile(contents, HelpEntry::Index), guide + "index.html");
    EXPECT_EQ(HelpEntryFile(contents, HelpEntry::Search), guide + "search.html");
    EXPECT_EQ(HelpTopicFile(contents, "page.html#part"), guide + "page.html#part");
    std::ofstream(guide + "page.html") << "<h2 id=\"part\">";
    std::vector<std::string> opened;
    SetHelpOpener([&](const std::string& path) {
        opened.push_back(path);
        return true;
    });
    {
        tovtest::ScriptedPrompter none;
        EXPECT_TRUE(ShowHelpFile(guide + "page.html#part"));
    }
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, "Cannot find the help file " + guide + "gone.html.");
        EXPECT_FALSE(ShowHelpFile(guide + "gone.html#part"));
    }
    SetHelpOpener(nullptr);
    EXPECT_EQ(opened, std::vector<std::string>{guide + "page.html#part"});
}

// The pop-up texts: topics by decimal or hexadecimal number, their lines up to the
// next topic without the blank ones around them; lines before the first topic, a
// topic with a number that does not read and an unknown number give nothing.
TEST_F(HelpFileTest, PopupTextsAreReadByTheirContextNumbers) {
    const std::string guide = Root() + "/guide/";
    std::filesystem::create_directories(guide);
    std::ofstream(guide + "tovric.txt") << "A heading the file starts with.\r\n"
                                           ".topic 0x10001\r\n\r\nFirst line.\r\nSecond line.\r\n\r\n"
                                           ".topic 327682\nDecimal.\n"
                                           ".topic twelve\nUnread.\n"
                                           ".topic 0x50003\n\n";
    const std::string contents = guide + "contents.html";
    struct Case {
        UINT id;
        const char* text;
    };
    for (const Case& c : {Case{0x10001, "First line.\nSecond line."}, Case{327682, "Decimal."}, Case{0x50003, ""},
                          Case{0x10002, ""}, Case{0, ""}})
        EXPECT_EQ(HelpPopupText(contents, c.id), c.text) << c.id;
    EXPECT_EQ(HelpPopupText(Root() + "/nowhere/contents.html", 0x10001), "");
}

}  // namespace
