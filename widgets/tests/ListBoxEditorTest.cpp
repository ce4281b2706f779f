// The ordered list box: moves keep the row selected and report once, a deletion
// asks first and may be refused, in-place edits report what was kept; the
// preference pages' ordered list box tells its page of each as a message.
#include "testing/EventWaits.h"
#include "widgets/ListBoxEditor.h"
#include "widgets/PrefsOrderedListbox.h"

#include "platform/ui/WindowMessages.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>

#include <string>
#include <vector>

namespace {

// Records each callback as one line so a test can compare order and arguments. allowDelete is the
// answer OnItemDelete gives.
class RecordingEditor : public CListBoxEditor {
public:
    std::vector<std::string> seen;
    bool allowDelete = true;

protected:
    void OnItemMoved(int oldIndex, int newIndex, const std::string& text) override {
        seen.push_back("moved " + std::to_string(oldIndex) + ">" + std::to_string(newIndex) + " " + text);
    }
    bool OnItemDelete(int index, const std::string& text) override {
        seen.push_back("delete? " + std::to_string(index) + " " + text);
        return allowDelete;
    }
    void OnItemAdded(int index, const std::string& text) override {
        seen.push_back("added " + std::to_string(index) + " " + text);
    }
    void OnItemRenamed(int index, const std::string& oldText, const std::string& newText) override {
        seen.push_back("renamed " + std::to_string(index) + " " + oldText + ">" + newText);
    }
};

// Sends a key press and then its release straight to the target, without going through the event
// loop.
void Press(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(target, &release);
}

// The in-place editor open now (closed ones wait hidden for their deletion).
QLineEdit* OpenEditor(const CListBoxEditor& editor) {
    // Returns nullptr when no editor is open. The list must be shown for any editor to be visible.
    for (QLineEdit* line : editor.GetListBox()->findChildren<QLineEdit*>())
        if (line->isVisible())
            return line;
    return nullptr;
}

// Shows each row as "text#data", so text and item data are checked together.
std::vector<std::string> Texts(const CListBoxEditor& editor) {
    std::vector<std::string> texts;
    for (int i = 0; i < editor.GetCount(); ++i)
        texts.push_back(editor.GetItemText(i) + "#" + std::to_string(editor.GetItemData(i)));
    return texts;
}

TEST(ListBoxEditorTest, MovesStopAtTheEndsAndKeepTheRowSelected) {
    RecordingEditor editor;
    for (long i = 1; i <= 3; ++i)
        editor.AddItem("row " + std::to_string(i), i * 10);
    EXPECT_FALSE(editor.MoveItemUp()) << "nothing selected";
    editor.SetCurSel(0);
    // Row 0 cannot move up. Moving it down swaps rows 0 and 1 and keeps it selected at 1.
    EXPECT_FALSE(editor.MoveItemUp());
    EXPECT_TRUE(editor.MoveItemDown());
    EXPECT_EQ(editor.GetCurSel(), 1);
    editor.SetCurSel(2);
    EXPECT_FALSE(editor.MoveItemDown());
    // The keys do the same from the list box.
    Press(editor.GetListBox(), Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(editor.GetCurSel(), 1);
    EXPECT_EQ(Texts(editor), (std::vector<std::string>{"row 2#20", "row 3#30", "row 1#10"}));
    // Failed moves report nothing. Each successful move reports once, with the old index, the new
    // index and the row's text.
    EXPECT_EQ(editor.seen, (std::vector<std::string>{"moved 0>1 row 1", "moved 2>1 row 3"}));
}

TEST(ListBoxEditorTest, ADeletionIsAskedFirstAndMayBeRefused) {
    RecordingEditor editor;
    editor.AddItem("a", 1);
    editor.AddItem("b", 2);
    editor.SetCurSel(1);
    editor.allowDelete = false;
    // Once refused, DeleteItem returns false and both rows stay.
    EXPECT_FALSE(editor.DeleteItem());
    EXPECT_EQ(editor.GetCount(), 2);
    editor.allowDelete = true;
    // The Delete key asks again and this time deletes, which is why the question is recorded
    // twice.
    Press(editor.GetListBox(), Qt::Key_Delete);
    EXPECT_EQ(Texts(editor), std::vector<std::string>{"a#1"});
    EXPECT_EQ(editor.GetCurSel(), 0) << "the row before takes the selection";
    EXPECT_EQ(editor.seen, (std::vector<std::string>{"delete? 1 b", "delete? 1 b"}));
}

TEST(ListBoxEditorTest, InPlaceEditsAddAndRenameRows) {
    RecordingEditor editor;
    editor.AddItem("one", 1);
    EXPECT_FALSE(editor.EditNewItem()) << "only an editable list takes new rows";
    editor.SetEditable(true);
    // The editor is shown so that its in-place line edit can become visible for OpenEditor.
    editor.show();
    ASSERT_TRUE(editor.EditNewItem());
    auto* line = OpenEditor(editor);
    ASSERT_NE(line, nullptr);
    // Return commits "two" as a new row at index 1 with data 0.
    line->setText("two");
    Press(line, Qt::Key_Return);
    ASSERT_TRUE(tovtest::PassPostedEvents());   // the delegate commits through the event loop
    // Editing row 0 to "first" reports the rename with both the old and the new text.
    ASSERT_TRUE(editor.EditItem(0));
    line = OpenEditor(editor);
    ASSERT_NE(line, nullptr);
    line->setText("first");
    Press(line, Qt::Key_Return);
    ASSERT_TRUE(tovtest::PassPostedEvents());
    // An empty new row is dropped without a word.
    ASSERT_TRUE(editor.EditNewItem());
    line = OpenEditor(editor);
    ASSERT_NE(line, nullptr);
    line->clear();
    Press(line, Qt::Key_Return);
    ASSERT_TRUE(tovtest::PassPostedEvents());
    EXPECT_EQ(Texts(editor), (std::vector<std::string>{"first#1", "two#0"}));
    EXPECT_EQ(editor.seen, (std::vector<std::string>{"added 1 two", "renamed 0 one>first"}));
}

// --- the preference pages' ordered list box ---

struct Page {
    // Records every message the page receives as the message in hex, then wParam and lParam. Only
    // WM_ITEM_DELETE is answered with deleteReply; every other message gets 0.
    std::vector<std::string> seen;
    LRESULT deleteReply = 0;
    CMessageReceiver receiver{[this](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        char line[40];
        std::snprintf(line, sizeof line, "0x%X %d %d", message, static_cast<int>(wParam), static_cast<int>(lParam));
        seen.emplace_back(line);
        return message == CPrefsOrderedListbox::WM_ITEM_DELETE ? deleteReply : 0;
    }};
};

void Type(const CListBoxEditor& editor, const QString& text) {
    QLineEdit* line = OpenEditor(editor);
    // A failed ASSERT here leaves only this helper, not the calling test.
    ASSERT_NE(line, nullptr);
    line->setText(text);
    Press(line, Qt::Key_Return);
    ASSERT_TRUE(tovtest::PassPostedEvents());   // the delegate commits through the event loop
}

TEST(PrefsOrderedListboxTest, EveryActionReachesThePageWithItsIndex) {
    Page page;
    CPrefsOrderedListbox list;
    // Initialize ties the list to the page's receiver. A list never initialized, like alone below,
    // sends no messages.
    list.Initialize(&page.receiver, CPrefsOrderedListbox::kPageOptions);
    list.show();
    for (long i = 1; i <= 3; ++i)
        list.AddItem("row " + std::to_string(i), i);

    ASSERT_TRUE(list.EditNewItem());   // the new button and the Insert key
    Type(list, "added");
    ASSERT_TRUE(list.EditItem(1));     // F2 and a double click
    Type(list, "renamed");
    list.SetCurSel(2);
    // The Delete key removes row 2, which holds "row 3".
    Press(list.GetListBox(), Qt::Key_Delete);
    list.SetCurSel(0);
    EXPECT_TRUE(list.MoveItemDown());
    list.InsertNewItem(1, "new dosage");   // the page's own insert button
    Type(list, "new dosage");              // left as it is: no rename

    // One message arrives per action, in order: the add at index 3, the rename at 1, the delete at
    // 2, the move from 0 and the insert at 1, each with wParam 0. The inserted row left unchanged
    // sends no rename.
    EXPECT_EQ(page.seen, (std::vector<std::string>{"0x434 0 3", "0x435 0 1", "0x433 0 2", "0x432 0 0",
                                                  "0x434 0 1"}));
    std::vector<std::string> rows;
    for (int i = 0; i < list.GetCount(); ++i)
        rows.push_back(list.GetItemText(i) + "#" + std::to_string(list.GetItemData(i)));
    // Starting from rows 1 to 3: "added" goes to the end with data 0, row 2 is renamed, row 3 is
    // deleted, row 1 moves down and "new dosage" is inserted at index 1.
    EXPECT_EQ(rows, (std::vector<std::string>{"renamed#2", "new dosage#0", "row 1#1", "added#0"}));
}

TEST(PrefsOrderedListboxTest, APageThatRepliesNonZeroKeepsTheRowAndNoPageKeepsEveryRow) {
    Page page;
    // A non-zero reply to the delete question keeps the row.
    page.deleteReply = 1;
    CPrefsOrderedListbox list;
    list.Initialize(&page.receiver, CPrefsOrderedListbox::kPageOptions);
    list.AddItem("standard", 7);
    list.SetCurSel(0);
    EXPECT_FALSE(list.DeleteItem());
    EXPECT_EQ(list.GetCount(), 1);
    // The question reaches the page with the row's index, 0.
    EXPECT_EQ(page.seen, std::vector<std::string>{"0x433 0 0"});

    // With no page to agree, a list refuses every deletion.
    CPrefsOrderedListbox alone;
    alone.AddItem("kept", 1);
    alone.SetCurSel(0);
    EXPECT_FALSE(alone.DeleteItem());
    EXPECT_EQ(alone.GetCount(), 1);
}

}  // namespace
