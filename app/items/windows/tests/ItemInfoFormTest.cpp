// The item information form offscreen, on an item database of the test's own: the
// list of every item and its sorting, the type-ahead, the details of one or several
// selected rows, testing the selected items, and a new item appended as a row.
#include "app/items/windows/ItemInfoForm.h"
#include "app/items/windows/tests/ItemSessionFixture.h"

#include "app/items/ItemInfoList.h"
#include "store/item/tests/ItemTestSupport.h"
#include "testing/KeyInput.h"
#include "testing/TestEnvironment.h"
#include "testing/WhenModal.h"
#include "widgets/AutoRichEditCtrl.h"
#include "widgets/HyperLink.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace apptest {
namespace {

// The item the item display model made current last.
class CurrentItem : public MvcDefObserver {
public:
    void OnModelNotify(MvcModel* /*model*/, MvcCommand* cmd) override {
        if (cmd->GetMessageId() == CSelectItemCmd::kMessageId)
            item = static_cast<CSelectItemCmd*>(cmd)->m_pItem;
    }
    CItem* item = nullptr;
};

class ItemInfoFormTest : public ItemSessionTest {
protected:
    void SetUp() override {
        ItemSessionTest::SetUp();
        tovtest::ExecOnDatabase(AppFile("item.mdb"), "UPDATE tblITEM SET AudioRef = '' WHERE IID = 2; "
                                                     "UPDATE tblITEM SET Notes = '{\\RTF1\\ansi {\\b Bold} rest}' "
                                                     "WHERE IID = 4;");
        items = OpenItems(AppFile("item.mdb"));
        items->SetSingleItemWindowMaker([this]() -> ISingleItemWindow* {
            ++windows;
            return nullptr;
        });
        form = std::make_unique<CItemInfoForm>(Model(), *items);
        form->resize(700, 300);
        form->show();
        form->OnInitialUpdate();
    }
    void TearDown() override {
        form.reset();
        ItemSessionTest::TearDown();
    }
    CItemInfoListCtrl& List() { return *form->GetList(); }
    int RowOfItem(long iid) { return RowOf(List(), Name(iid)); }
    std::string Count() {
        return GetDlgItem<QLabel>(form.get(), CItemInfoForm::IDC_ITEM_COUNT)->text().toStdString();
    }
    QWidget* Control(int id) { return GetDlgItem<QWidget>(form.get(), id); }

    std::unique_ptr<CItemInfoForm> form;
    int windows = 0;
};

TEST_F(ItemInfoFormTest, EveryItemIsListedByNameAndTheHeaderSortsBothWays) {
    const std::vector<std::string> ascending = itemtest::ListNames(items->m_ItemList);
    EXPECT_EQ(Rows(List()), ascending);
    EXPECT_EQ(List().GetItemText(RowOfItem(7), 1), "Alt 7");
    EXPECT_EQ(Count(), "Item count: 30");
    EXPECT_FALSE(Control(CItemInfoForm::IDC_TEST_SELECTED)->isEnabled()) << "until details were shown";

    emit List().GetHeaderCtrl()->sectionClicked(0);
    EXPECT_EQ(Rows(List()), ascending);
    emit List().GetHeaderCtrl()->sectionClicked(0);
    EXPECT_EQ(Rows(List()), std::vector<std::string>(ascending.rbegin(), ascending.rend()));
    EXPECT_EQ(itemtest::ListNames(items->m_ItemList), Rows(List())) << "the item list itself is sorted";
    emit List().GetHeaderCtrl()->sectionClicked(1);
    EXPECT_EQ(Rows(List()), std::vector<std::string>(ascending.rbegin(), ascending.rend()));
}

TEST_F(ItemInfoFormTest, TypingScrollsToTheFirstMatchingNameWithoutSelecting) {
    auto* typed = GetDlgItem<QLineEdit>(form.get(), CItemInfoForm::IDC_TYPE_AHEAD);
    const std::string last = List().GetItemText(List().GetItemCount() - 1, 0);
    ASSERT_EQ(List().GetTopIndex(), 0);
    tovtest::KeyClicks(typed, QString::fromStdString(last).toLower());
    EXPECT_GT(List().GetTopIndex(), 0);
    EXPECT_EQ(List().GetSelectedCount(), 0u);
    const int top = List().GetTopIndex();
    typed->setText(QStringLiteral("zzz no such name"));
    EXPECT_EQ(List().GetTopIndex(), top);
    EXPECT_EQ(List().FindRowStartingWith("%"), -1) << "the text is no pattern";
}

TEST_F(ItemInfoFormTest, OneRowShowsItsDetailsAndSeveralRowsShowThatSeveralAreSelected) {
    Select(List(), {RowOfItem(3)});
    EXPECT_EQ(form->GetItemName(), Name(3));
    EXPECT_EQ(GetDlgItem<QLineEdit>(form.get(), CItemInfoForm::IDC_ALTERNATE_NAME)->text().toStdString(), "Alt 3");
    EXPECT_EQ(form->GetLink()->text().toStdString(), "https://example.org/item/3");
    EXPECT_NE(form->GetAttributeText().find("Meridian:\r\n"), std::string::npos);
    EXPECT_TRUE(Control(CItemInfoForm::IDC_AUDIO)->isEnabled());
    EXPECT_TRUE(Control(CItemInfoForm::IDC_TEST_SELECTED)->isEnabled());

    Select(List(), {RowOfItem(3), RowOfItem(5)});
    EXPECT_EQ(form->GetItemName(), CItemInfoForm::kMultipleText);
    EXPECT_EQ(form->GetAttributeText(), "");
    EXPECT_EQ(form->GetLink()->text().toStdString(), "");
    EXPECT_FALSE(Control(CItemInfoForm::IDC_AUDIO)->isEnabled());
    // The row shown before shows again on its own.
    Select(List(), {RowOfItem(3)});
    EXPECT_EQ(form->GetItemName(), Name(3));

    Select(List(), {RowOfItem(2)});
    EXPECT_FALSE(Control(CItemInfoForm::IDC_AUDIO)->isEnabled()) << "no audio file";
    Select(List(), {RowOfItem(4)});
    EXPECT_EQ(form->GetNotesCtrl()->toPlainText().toStdString(), "Bold rest");
}

// The hyperlink control opens its target (its own tests show how); the form gives it
// the item's link.
TEST_F(ItemInfoFormTest, TheLinkIsTheHyperlinkControlsTarget) {
    Select(List(), {RowOfItem(6)});
    EXPECT_EQ(GetDlgItem<CHyperLink>(form.get(), CItemInfoForm::IDC_URL), form->GetLink());
    EXPECT_EQ(form->GetLink()->GetURL(), "https://example.org/item/6");
    Select(List(), {RowOfItem(6), RowOfItem(7)});
    EXPECT_EQ(form->GetLink()->GetURL(), "");
}

TEST_F(ItemInfoFormTest, TestingOneRowOpensTheSingleItemWindowAndThreeRowsFillTheGrid) {
    RecordingObserver seen;
    Model().AttachObserver(&seen);
    CurrentItem current;
    items->AttachObserver(&current);
    Select(List(), {RowOfItem(9)});
    tovtest::ClickButton(form.get(), CItemInfoForm::IDC_TEST_SELECTED);
    EXPECT_EQ(windows, 1);
    EXPECT_EQ(current.item, items->FindItem(9));
    items->DetachObserver(&current);
    EXPECT_NE(std::find(seen.seen.begin(), seen.seen.end(), "0x2032"), seen.seen.end()) << "item testing on";

    Select(List(), {RowOfItem(9), RowOfItem(1), RowOfItem(21)});
    tovtest::ClickButton(form.get(), CItemInfoForm::IDC_TEST_SELECTED);
    std::vector<std::string> shown;
    for (const auto& entry : items->GetDisplayItemSet())
        shown.push_back(entry->m_strText);
    std::vector<std::string> expected;
    for (int row : List().GetSelectedRows())
        expected.push_back(List().GetItemText(row, 0));
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(shown.size(), 3u);
    Model().DetachObserver(&seen);
}

TEST_F(ItemInfoFormTest, ANewItemIsAppendedWithoutARefill) {
    Select(List(), {RowOfItem(3)});
    items->SetManualItemText(nullptr, "Newroot");
    ASSERT_TRUE(items->AddManualItem());
    EXPECT_EQ(List().GetItemText(List().GetItemCount() - 1, 0), "Newroot");
    EXPECT_EQ(List().GetItemCount(), 31);
    EXPECT_EQ(List().GetSelectedRows(), std::vector<int>{RowOfItem(3)}) << "the selection stays";
    EXPECT_EQ(Count(), "Item count: 31");
}

}  // namespace
}  // namespace apptest
