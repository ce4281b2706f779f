// The preference pages' ordered list box: what the user does reaches the page as the
// four messages, and the page's reply decides a deletion.
#include "widgets/PrefsOrderedListbox.h"

#include "platform/ui/WindowMessages.h"
#include "testing/KeyInput.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>

#include <gtest/gtest.h>

#include <cstdio>

#include <string>
#include <vector>

namespace {

// Records each message the list sends as "0x<message> wParam lParam", and replies deleteReply to a
// delete request and 0 to every other message.
struct Page {
    std::vector<std::string> seen;
    LRESULT deleteReply = 0;
    CMessageReceiver receiver{[this](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        // 40 bytes hold the longest line: "0x", eight hex digits and two signed ints of up to 11
        // characters, with spaces.
        char line[40];
        std::snprintf(line, sizeof line, "0x%X %d %d", message, static_cast<int>(wParam), static_cast<int>(lParam));
        seen.emplace_back(line);
        // The reply decides a deletion: 0 lets the row go, and non-zero keeps it, as the second
        // test shows.
        return message == CPrefsOrderedListbox::WM_ITEM_DELETE ? deleteReply : 0;
    }};
};

// Finds the in-place editor as the visible QLineEdit among the list box's children; gives nullptr
// when no editor is open.
QLineEdit* OpenEditor(const CListBoxEditor& editor) {
    for (QLineEdit* line : editor.GetListBox()->findChildren<QLineEdit*>())
        if (line->isVisible())
            return line;
    return nullptr;
}

void Type(const CListBoxEditor& editor, const QString& text) {
    QLineEdit* line = OpenEditor(editor);
    // On failure this leaves only the helper, and the test goes on.
    ASSERT_NE(line, nullptr);
    line->setText(text);
    tovtest::KeyClick(line, Qt::Key_Return);
    QCoreApplication::processEvents();   // the delegate commits through the event loop
}

TEST(PrefsOrderedListboxTest, EveryActionReachesThePageWithItsIndex) {
    Page page;
    CPrefsOrderedListbox list;
    list.Initialize(&page.receiver, CPrefsOrderedListbox::kPageOptions);
    list.show();
    // Rows added later carry item data 0, so the final "#data" shows which rows were here from the
    // start.
    for (long i = 1; i <= 3; ++i)
        list.AddItem("row " + std::to_string(i), i);

    ASSERT_TRUE(list.EditNewItem());   // the new button and the Insert key
    Type(list, "added");
    ASSERT_TRUE(list.EditItem(1));     // F2 and a double click
    Type(list, "renamed");
    list.SetCurSel(2);
    tovtest::KeyClick(list.GetListBox(), Qt::Key_Delete);
    list.SetCurSel(0);
    EXPECT_TRUE(list.MoveItemDown());
    list.InsertNewItem(1, "new dosage");   // the page's own insert button
    Type(list, "new dosage");              // left as it is: no rename

    // One line per action, in order, with the row index in lParam: the add at 3, the rename of 1,
    // the delete of 2, the move of 0, and the page's own insert at 1; the unchanged retype adds
    // none.
    EXPECT_EQ(page.seen, (std::vector<std::string>{"0x434 0 3", "0x435 0 1", "0x433 0 2", "0x432 0 0",
                                                  "0x434 0 1"}));
    std::vector<std::string> rows;
    for (int i = 0; i < list.GetCount(); ++i)
        rows.push_back(list.GetItemText(i) + "#" + std::to_string(list.GetItemData(i)));
    // Trace: rows 1-3 plus "added", row 2 renamed, row 3 deleted, "renamed" moved above row 1,
    // then "new dosage" inserted at 1.
    EXPECT_EQ(rows, (std::vector<std::string>{"renamed#2", "new dosage#0", "row 1#1", "added#0"}));
}

TEST(PrefsOrderedListboxTest, APageThatRepliesNonZeroKeepsTheRowAndNoPageKeepsEveryRow) {
    Page page;
    page.deleteReply = 1;
    CPrefsOrderedListbox list;
    list.Initialize(&page.receiver, CPrefsOrderedListbox::kPageOptions);
    list.AddItem("standard", 7);
    list.SetCurSel(0);
    EXPECT_FALSE(list.DeleteItem());
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(page.seen, std::vector<std::string>{"0x433 0 0"});

    // No Initialize call, so this list has no page to ask, and the delete is still refused.
    CPrefsOrderedListbox alone;
    alone.AddItem("kept", 1);
    alone.SetCurSel(0);
    EXPECT_FALSE(alone.DeleteItem());
    EXPECT_EQ(alone.GetCount(), 1);
}

}  // namespace
