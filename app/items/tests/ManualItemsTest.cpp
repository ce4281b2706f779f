// New items and attribute states through the item display model: a typed name
// becomes one item at the next stored trace unless something took its place, the
// new-item wizard makes its item current, and attribute states are created, renamed
// and deleted with their notifications.
#include "app/items/ItemDisplayModel.h"

#include "anatomy/TestKeys.h"
#include "platform/base/Result.h"
#include "platform/mvc/MvcDefObserver.h"
#include "store/item/AttributeTreeNode.h"
#include "store/item/ItemDialogs.h"
#include "store/item/tests/ItemTestSupport.h"
#include "testing/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class MessageLog : public MvcDefObserver {
public:
    explicit MessageLog(CItemDisplayModel& model) : m_model(model) { m_model.AttachObserver(this); }
    ~MessageLog() override { m_model.DetachObserver(this); }
    void OnModelNotify(MvcModel* /*model*/, MvcCommand* cmd) override {
        ids.push_back(cmd->GetMessageId());
        if (cmd->GetMessageId() == CAddNewItemCmd::kMessageId)
            added.push_back(static_cast<CAddNewItemCmd*>(cmd)->m_pItem->m_ItemName);
        if (cmd->GetMessageId() == CUpdateManualItemTextCmd::kMessageId)
            typed.push_back(static_cast<CUpdateManualItemTextCmd*>(cmd)->m_strText);
    }
    int Count(UINT id) const { return static_cast<int>(std::count(ids.begin(), ids.end(), id)); }
    std::vector<UINT> ids;
    std::vector<std::string> added;
    std::vector<std::string> typed;

private:
    CItemDisplayModel& m_model;
};

// The wizard as the user fills it in: the item gets a name and goes in.
class FakeWizard : public IItemDialogs {
public:
    FakeWizard() : m_previous(SetItemDialogs(this)) {}
    ~FakeWizard() override { SetItemDialogs(m_previous); }
    bool RunExport(CItemModel& /*model*/, int /*showOptions*/) override { return false; }
    int RunImport(CItemModel& /*model*/, int /*showOptions*/) override { return 0; }
    bool RunNewItemWizard(CItemDatabase& db, CItem& item) override {
        keysDuringWizard = AreTestKeysEnabled();
        if (name.empty())
            return false;
        item.m_ItemName = name;
        return SUCCEEDED(db.AddNewItem(&item));
    }
    std::string name;
    bool keysDuringWizard = true;

private:
    IItemDialogs* m_previous;
};

class ManualItemsTest : public itemtest::ItemStoreTest {
protected:
    void SetUp() override {
        ItemStoreTest::SetUp();
        MakeItems(20);
        ASSERT_TRUE(InitQuietly(model));
    }
    void TearDown() override {
        model.CloseDatabase(false);
        EnableTestKeys(false);
        ItemStoreTest::TearDown();
    }
    int Rows(const std::string& name) {
        return std::stoi(Query("SELECT COUNT(*) FROM tblITEM WHERE ItemName = '" + name + "';"));
    }

    CItemDisplayModel model;
};

// A typed name is trimmed from "  Newroot " to "Newroot" before it is stored, flagged as pending
// and announced. The first AddManualItem turns it into exactly one row and one add notification.
// The second call still returns true, but the pending flag has been cleared, so no second row or
// add message follows.
TEST_F(ManualItemsTest, ATypedNameBecomesOneItemAtTheNextTrace) {
    MessageLog log(model);
    model.SetManualItemText(nullptr, "  Newroot ");
    EXPECT_EQ(model.GetManualItemText(), "Newroot");
    EXPECT_TRUE(model.m_bTypedTextPending);
    EXPECT_EQ(log.typed, std::vector<std::string>{"Newroot"});

    EXPECT_TRUE(model.AddManualItem());
    EXPECT_EQ(Rows("Newroot"), 1);
    EXPECT_EQ(log.added, std::vector<std::string>{"Newroot"});
    ASSERT_NE(model.FindItem(model.GetIID(&model, "Newroot")), nullptr);

    EXPECT_TRUE(model.AddManualItem()) << "nothing waits any more";
    EXPECT_EQ(Rows("Newroot"), 1);
    EXPECT_EQ(log.Count(CAddNewItemCmd::kMessageId), 1);
}

// Each case types a text and then does something before AddManualItem. The first four cases (a
// click, a step to the next item, a cleared field, blanks only) return true but create nothing. A
// name the database already holds returns false. Every case must leave the pending flag cleared
// and the item count unchanged.
TEST_F(ManualItemsTest, NothingIsCreatedWhenTheNameWasOvertakenClearedOrIsTaken) {
    // The single item loaded into the display for the click case, so that display item 0 exists to
    // be clicked.
    std::vector<CItem*> shown{model.FindItem(3)};
    const struct Case {
        const char* name;
        std::string typed;
        std::function<void()> then;
        bool result;
    } cases[] = {
        {"an item clicked after typing", "Newroot",
         [&] {
             ASSERT_TRUE(model.LoadDisplayItems(&shown));
             model.DeselectAll();
             model.OnDisplayItemClick(nullptr, model.GetDisplayItemSet().Get(0));
         },
         true},
        {"an item stepped to after typing", "Newroot", [&] { model.NextItem(); }, true},
        {"the field cleared", "Newroot", [&] { model.SetManualItemText(nullptr, ""); }, true},
        {"a field of blanks", "   ", [] {}, true},
        {"a name the database holds", itemfixture::GeneratedItemName(4), [] {}, false},
    };
    for (const Case& c : cases) {
        // A new log for each case, so the add count checked below starts at zero for every case.
        MessageLog log(model);
        // Counted through the CItemDatabase base explicitly, before and after the case, so that
        // any new row would show up as a difference.
        const int itemsBefore = model.CItemDatabase::GetItemCount();
        model.SetManualItemText(nullptr, c.typed);
        c.then();
        EXPECT_EQ(model.AddManualItem(), c.result) << c.name;
        EXPECT_FALSE(model.m_bTypedTextPending) << c.name;
        EXPECT_EQ(model.CItemDatabase::GetItemCount(), itemsBefore) << c.name;
        EXPECT_EQ(log.Count(CAddNewItemCmd::kMessageId), 0) << c.name;
    }
    // After all cases "Newroot" was never stored, and the existing generated name 4 still has
    // exactly one row, so no duplicate was made.
    EXPECT_EQ(Rows("Newroot"), 0);
    EXPECT_EQ(Rows(itemfixture::GeneratedItemName(4)), 1);
}

// The first run has no name, so the wizard cancels. OnNewItemWizard returns false, the wizard saw
// the test keys off, and afterwards they are on again. With a name, the run yields exactly these
// three message ids in this order, one added item and single-item mode.
TEST_F(ManualItemsTest, TheWizardsItemBecomesTheCurrentItem) {
    FakeWizard wizard;
    EnableTestKeys(true);
    // The wizard's keysDuringWizard starts true, so the check below can only pass if the wizard
    // actually ran with the test keys off.
    EXPECT_FALSE(model.OnNewItemWizard(nullptr)) << "cancelled";
    EXPECT_FALSE(wizard.keysDuringWizard);
    EXPECT_TRUE(AreTestKeysEnabled()) << "the keys come back";

    wizard.name = "Wizard root";
    MessageLog log(model);
    ASSERT_TRUE(model.OnNewItemWizard(nullptr));
    EXPECT_EQ(log.ids, (std::vector<UINT>{0x2056, 0x2021, 0x2052}));
    EXPECT_EQ(log.added, std::vector<std::string>{"Wizard root"});
    EXPECT_EQ(model.GetSpeedtestMode(), CItemDisplayModel::kModeSingle);
    EXPECT_EQ(Rows("Wizard root"), 1);
}

// Creating, renaming and deleting a state under the favourites attribute. An empty name creates
// nothing. A blank-only rename is refused, and a padded rename is trimmed both in tblCS and in
// memory. Each successful step sends exactly one notification of its kind.
TEST_F(ManualItemsTest, AttributeStatesAreAddedRenamedAndDeleted) {
    MessageLog log(model);
    EXPECT_EQ(model.AddAttributeState(nullptr, itemfixture::kFavouritesCID, ""), nullptr);
    CCharState* state = model.AddAttributeState(nullptr, itemfixture::kFavouritesCID, "Chronic");
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(log.Count(CAddNewAttributeStateCmd::kMessageId), 1);
    const long csid = state->m_CSID;
    ASSERT_NE(model.FindAttributeTreeNode(itemfixture::kFavouritesCID, csid), nullptr);

    EXPECT_FALSE(model.RenameAttributeState(nullptr, itemfixture::kFavouritesCID, csid, "   "));
    EXPECT_TRUE(model.RenameAttributeState(nullptr, itemfixture::kFavouritesCID, csid, " St. John's "));
    EXPECT_EQ(Query("SELECT CharStateName FROM tblCS WHERE CSID = " + std::to_string(csid) + ";"), "St. John's");
    EXPECT_EQ(state->m_CharStateName, "St. John's");
    EXPECT_EQ(log.Count(CUpdateAttributeStateCmd::kMessageId), 1);

    EXPECT_TRUE(model.DeleteAttributeState(nullptr, itemfixture::kFavouritesCID, csid));
    EXPECT_EQ(model.FindAttributeTreeNode(itemfixture::kFavouritesCID, csid), nullptr);
    EXPECT_EQ(Query("SELECT COUNT(*) FROM tblCS WHERE CSID = " + std::to_string(csid) + ";"), "0");
    EXPECT_EQ(log.Count(CDeleteAttributeStateCmd::kMessageId), 1);

    // "Miasm" (7) hangs nowhere in the tree: its state is deleted in the database,
    // announced, and not found in the tree.
    CCharState* loose = model.AddAttributeState(nullptr, 7, "Psora");
    ASSERT_NE(loose, nullptr);
    const long looseId = loose->m_CSID;
    EXPECT_FALSE(model.DeleteAttributeState(nullptr, 7, looseId));
    EXPECT_EQ(log.Count(CDeleteAttributeStateCmd::kMessageId), 2);
    // An unknown attribute id deletes nothing and adds no delete notification, so the count stays
    // at 2.
    EXPECT_FALSE(model.DeleteAttributeState(nullptr, 999, 1)) << "no such attribute";
    EXPECT_EQ(log.Count(CDeleteAttributeStateCmd::kMessageId), 2);
}

// After the state is read, SQL run directly on the file renames or deletes its row. The rename to
// "Mine" must then be refused with a message box that names what happened, and the model must keep
// the stored result.
TEST_F(ManualItemsTest, AFolderRenamedOrDeletedByAnotherProgramIsNotRenamedOver) {
    const struct Case {
        const char* name;
        const char* otherProgram;   // what the item editor does after the folder was read
        const char* message;
        const char* stored;         // the folder's name in the file afterwards; "" when gone
        bool kept;                  // still in the model's folders
    } cases[] = {
        {"renamed", "UPDATE tblCS SET CharStateName = 'Acute' WHERE CSID = %CSID%;",
         "Another program renamed the folder 'Chronic' to 'Acute' since it was shown, so it was not renamed to 'Mine'. "
         "It keeps the name 'Acute'.",
         "Acute", true},
        {"deleted", "DELETE FROM tblCS WHERE CSID = %CSID%;",
         "Another program deleted the folder 'Chronic' since it was shown, so it was not renamed to 'Mine'.", "", false},
    };
    for (const Case& c : cases) {
        CCharState* state = model.AddAttributeState(nullptr, itemfixture::kFavouritesCID, "Chronic");
        ASSERT_NE(state, nullptr) << c.name;
        const long csid = state->m_CSID;
        std::string sql = c.otherProgram;
        // Puts the new state's id in place of the six-character placeholder "%CSID%".
        sql.replace(sql.find("%CSID%"), 6, std::to_string(csid));
        Exec(sql);
        MessageLog log(model);
        {
            // The prompter exists only around the rename, so the expected box belongs to that one
            // call.
            tovtest::ScriptedPrompter prompts;
            prompts.ExpectMessageBox(IDOK, c.message);
            EXPECT_FALSE(model.RenameAttributeState(nullptr, itemfixture::kFavouritesCID, csid, "Mine")) << c.name;
        }
        // ifnull(max(...), '') turns a missing row into '', which matches the "deleted" case's
        // stored value.
        EXPECT_EQ(Query("SELECT ifnull(max(CharStateName), '') FROM tblCS WHERE CSID = " + std::to_string(csid) + ";"),
                  c.stored)
            << c.name;
        const CChar* favourites = model.m_pCharList->GetCharFromId(itemfixture::kFavouritesCID);
        const CCharState* now = favourites->m_States.GetCharStateFromId(csid);
        EXPECT_EQ(now != nullptr, c.kept) << c.name;
        if (now)
            EXPECT_EQ(now->m_CharStateName, c.stored) << c.name;
        EXPECT_EQ(model.FindAttributeTreeNode(itemfixture::kFavouritesCID, csid) != nullptr, c.kept) << c.name;
        // Exactly one update or delete notification per case: update when the folder was renamed,
        // delete when it is gone.
        EXPECT_EQ(log.Count(CUpdateAttributeStateCmd::kMessageId) + log.Count(CDeleteAttributeStateCmd::kMessageId), 1)
            << c.name << ": the windows hear of the folder as it is now";
    }
}

// A folder is renamed while it holds the name as it was read, compared whole: a
// name another tool stored past the column's width (shown cut) is renamed, and a
// change past that width since is another program's rename.
TEST_F(ManualItemsTest, AFolderIsRenamedByItsStoredNameNotTheNameShown) {
    // 7 + 50 + 1 = 58 characters. The model holds only the first 50, as checked below, while the
    // file holds all 58.
    const std::string longName = "Folder " + std::string(50, 'f') + "!";
    const std::string cid = std::to_string(itemfixture::kFavouritesCID);
    const std::string path = AppFile("item.mdb");
    // Two rows with the same long name. 901 is renamed untouched, and 902 is changed past the 50th
    // character first.
    tovtest::ExecAsAnotherTool(path, "INSERT INTO tblCS (CSID, CID, CharStateName) VALUES (901, " + cid + ", '" +
                                         longName + "'), (902, " + cid + ", '" + longName + "');");
    model.ReadAttributeStatesAgain(nullptr, itemfixture::kFavouritesCID);
    const CChar* favourites = model.m_pCharList->GetCharFromId(itemfixture::kFavouritesCID);
    ASSERT_NE(favourites->m_States.GetCharStateFromId(901), nullptr);
    EXPECT_EQ(favourites->m_States.GetCharStateFromId(901)->m_CharStateName, longName.substr(0, 50));
    {
        tovtest::ScriptedPrompter prompts;   // no box
        // No box is expected here: 901's stored name is unchanged since it was read, so the rename
        // goes through.
        EXPECT_TRUE(model.RenameAttributeState(nullptr, itemfixture::kFavouritesCID, 901, "Mine"));
    }
    EXPECT_EQ(Query("SELECT CharStateName FROM tblCS WHERE CSID = 901;"), "Mine");
    // substr(...,1,57) keeps "Folder " and the fifty f's and replaces only the 58th character "!"
    // with "?". The first 50 characters, the name shown, stay the same, yet the stored name
    // differs.
    tovtest::ExecAsAnotherTool(path, "UPDATE tblCS SET CharStateName = substr(CharStateName, 1, 57) || '?' "
                                     "WHERE CSID = 902;");
    {
        tovtest::ScriptedPrompter prompts;
        // The expected text is only the start of the message: it names the folder by its shown 50
        // characters.
        prompts.ExpectMessageBox(IDOK, "Another program renamed the folder '" + longName.substr(0, 50) + "' to '");
        EXPECT_FALSE(model.RenameAttributeState(nullptr, itemfixture::kFavouritesCID, 902, "Mine too"));
    }
    // The refused rename left the other tool's 57 characters plus "?" in place.
    EXPECT_EQ(Query("SELECT CharStateName FROM tblCS WHERE CSID = 902;"), longName.substr(0, 57) + "?");
    // The folder holds the name read now: renamed at the next try.
    EXPECT_TRUE(model.RenameAttributeState(nullptr, itemfixture::kFavouritesCID, 902, "Mine too"));
}

}  // namespace
