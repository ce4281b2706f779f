// Undo and redo histories: ownership (every command deleted exactly once, at the
// right moment), order, the bounded ring, passed-over commands, and the model's
// forwarding of Do, Undo and Redo.
#include "platform/mvc/MvcCommand.h"
#include "platform/mvc/MvcModel.h"
#include "platform/mvc/MvcPresentationModel_T.h"
#include "platform/mvc/MvcTransactionModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

// What happened to the commands of one test: "E:x" executed, "U:x" unexecuted,
// "~x" deleted.
struct Journal {
    Log calls;
    Log deleted;
    // Raised by each TextCmd constructor and lowered by its destructor, so 0 means every command
    // made has been deleted.
    int live = 0;
};

class TextCmd : public MvcCommand {
public:
    // Flags default to 1, an active command; passing 0 makes Undo and Redo pass the command over.
    TextCmd(std::string text, Journal& journal, UINT flags = 1) : m_text(std::move(text)), m_journal(journal) {
        SetFlags(flags);
        ++m_journal.live;
    }
    ~TextCmd() override {
        --m_journal.live;
        m_journal.deleted.push_back(m_text);
    }
    UINT GetMessageId() const override { return 0x3004; }
    void GetDebugText(std::string& text) const override { text = "TextCmd: " + m_text; }
    // The entry is written before the hook runs; the result can be set to false so that Do's
    // failure path can be tested.
    bool Execute() override {
        m_journal.calls.push_back("E:" + m_text);
        if (onExecute) onExecute();
        return executeResult;
    }
    bool Unexecute() override {
        m_journal.calls.push_back("U:" + m_text);
        if (onUnexecute) onUnexecute();
        return true;
    }
    const std::string& GetUndoText() const { return m_text; }

    bool executeResult = true;
    std::function<void()> onExecute;
    std::function<void()> onUnexecute;

private:
    std::string m_text;
    Journal& m_journal;
};

// Casts without checking, since every command these tests put in a history is a TextCmd; null
// becomes "(none)" so the tables can compare strings.
std::string Text(const MvcCommand* cmd) {
    if (cmd == nullptr) return "(none)";
    return static_cast<const TextCmd*>(cmd)->GetUndoText();
}

class MvcTransactions : public ::testing::Test {
protected:
    TextCmd* Make(const std::string& text, UINT flags = 1) { return new TextCmd(text, journal, flags); }
    void LogAll(std::initializer_list<const char*> texts) {
        for (const char* t : texts) ASSERT_TRUE(tm.Log(Make(t)));
    }

    // Declared before tm, so tm is destroyed first and the destructors of its remaining commands
    // still write into a live journal.
    Journal journal;
    MvcTransactionModel tm;
};

TEST(MvcCommandBase, DefaultsChangeNothing) {
    MvcCommand cmd;
    // The base command is active by default, has message 0, leaves the debug text untouched and
    // reports success from both Execute and Unexecute.
    EXPECT_EQ(cmd.GetFlags(), 1u);
    EXPECT_EQ(cmd.GetMessageId(), 0u);
    std::string text = "kept";
    cmd.GetDebugText(text);
    EXPECT_EQ(text, "kept");
    EXPECT_TRUE(cmd.Execute());
    EXPECT_TRUE(cmd.Unexecute());
    cmd.SetFlags(0);
    EXPECT_EQ(cmd.GetFlags(), 0u);
}

TEST_F(MvcTransactions, UndoAndRedoWalkTheHistoryNewestFirst) {
    LogAll({"A", "B", "C"});
    EXPECT_TRUE(journal.calls.empty());   // Log records without executing
    EXPECT_EQ(Text(tm.PeekUndo()), "C");
    EXPECT_FALSE(tm.CanRedo());

    // moved is the command the call returns; nextUndo and nextRedo are what the two peeks show
    // afterwards.
    struct Step { bool undo; const char* moved; const char* nextUndo; const char* nextRedo; };
    const Step steps[] = {
        {true, "C", "B", "C"},
        {true, "B", "A", "B"},
        {false, "B", "B", "C"},
        {true, "B", "A", "B"},
        {true, "A", "(none)", "A"},
        {true, "(none)", "(none)", "A"},
        {false, "A", "A", "B"},
        {false, "B", "B", "C"},
        {false, "C", "C", "(none)"},
        {false, "(none)", "C", "(none)"},
    };
    // From an undo history of A, B, C, undoing C leaves undo A, B and redo C; undoing B makes redo
    // C, B, newest B; a step with nothing to move returns null and changes neither peek.
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.undo ? "undo " : "redo ") + s.moved);
        EXPECT_EQ(Text(s.undo ? tm.Undo() : tm.Redo()), s.moved);
        EXPECT_EQ(Text(tm.PeekUndo()), s.nextUndo);
        EXPECT_EQ(Text(tm.PeekRedo()), s.nextRedo);
        EXPECT_EQ(tm.CanUndo(), std::string(s.nextUndo) != "(none)");
        EXPECT_EQ(tm.CanRedo(), std::string(s.nextRedo) != "(none)");
    }
    // Only the eight steps that moved a command ran it; the two null steps add nothing.
    EXPECT_EQ(journal.calls, (Log{"U:C", "U:B", "E:B", "U:B", "U:A", "E:A", "E:B", "E:C"}));
    EXPECT_TRUE(journal.deleted.empty());
}

TEST_F(MvcTransactions, EleventhCommandDropsTheOldest) {
    ASSERT_EQ(tm.GetHistorySize(), 10u);
    for (int i = 1; i <= 10; ++i) tm.Log(Make("c" + std::to_string(i)));
    EXPECT_EQ(journal.live, 10);
    EXPECT_TRUE(journal.deleted.empty());

    // The eleventh Log takes the undo history to 11 commands and Trim deletes from the front, the
    // oldest, c1.
    tm.Log(Make("c11"));
    EXPECT_EQ(journal.live, 10);
    EXPECT_EQ(journal.deleted, (Log{"c1"}));

    for (int i = 11; i >= 2; --i) EXPECT_EQ(Text(tm.Undo()), "c" + std::to_string(i));
    EXPECT_EQ(tm.Undo(), nullptr);
    // The ten survivors fill the redo history exactly to its bound, so none is deleted on the way.
    EXPECT_EQ(tm.GetRedoCount(), 10u);
}

TEST_F(MvcTransactions, NewCommandAfterUndoDeletesTheRedoHistory) {
    LogAll({"A", "B", "C"});
    tm.Undo();
    tm.Undo();
    tm.Log(Make("D"));
    // The old redo history goes away through a deque clear, and the test does not depend on the
    // order in which its elements are destroyed.
    std::sort(journal.deleted.begin(), journal.deleted.end());
    EXPECT_EQ(journal.deleted, (Log{"B", "C"}));
    EXPECT_EQ(journal.live, 2);
    EXPECT_FALSE(tm.CanRedo());
    EXPECT_EQ(Text(tm.Undo()), "D");
    EXPECT_EQ(Text(tm.Undo()), "A");
}

TEST_F(MvcTransactions, CommandsWithFlagZeroArePassedOver) {
    tm.Log(Make("A"));
    tm.Log(Make("Z", 0));
    tm.Log(Make("B"));
    EXPECT_EQ(Text(tm.Undo()), "B");
    EXPECT_EQ(Text(tm.PeekUndo()), "A");
    // With B undone, Z (flag 0) is the newest undo entry, so it moves to redo first and then A is
    // unexecuted: redo becomes B, Z, A.
    EXPECT_EQ(Text(tm.Undo()), "A");       // Z travels along, unrun
    EXPECT_EQ(tm.GetUndoCount(), 0u);
    EXPECT_EQ(tm.GetRedoCount(), 3u);
    EXPECT_EQ(Text(tm.Redo()), "A");
    // Redoing B first carries Z back, so the undo history is again A, Z, B, and the journal never
    // mentions Z.
    EXPECT_EQ(Text(tm.Redo()), "B");
    EXPECT_EQ(journal.calls, (Log{"U:B", "U:A", "E:A", "E:B"}));
    EXPECT_EQ(tm.GetUndoCount(), 3u);

    // A history holding only passed-over commands has nothing to undo.
    MvcTransactionModel only;
    // Undo finds no active command here and moves nothing, so Y stays in the undo history.
    only.Log(Make("Y", 0));
    EXPECT_FALSE(only.CanUndo());
    EXPECT_EQ(only.PeekUndo(), nullptr);
    EXPECT_EQ(only.Undo(), nullptr);
    EXPECT_EQ(only.GetUndoCount(), 1u);
    EXPECT_EQ(only.GetRedoCount(), 0u);
}

TEST_F(MvcTransactions, ClearAndDestructionDeleteEverything) {
    LogAll({"A", "B", "C"});
    tm.Undo();
    // Clear deletes A and B from the undo history and C from the redo history.
    tm.Clear();
    EXPECT_EQ(journal.live, 0);
    EXPECT_FALSE(tm.CanUndo());
    EXPECT_FALSE(tm.CanRedo());
    {
        MvcTransactionModel local;
        local.Log(Make("X"));
        local.Log(Make("Y"));
        local.Undo();
    }
    // Leaving the block deletes X from local's undo history and Y from its redo history, five
    // deletions in all.
    EXPECT_EQ(journal.live, 0);
    EXPECT_EQ(journal.deleted.size(), 5u);
}

TEST_F(MvcTransactions, RemoveIfDeletesThePickedCommandsOfBothHistoriesAndKeepsTheRestInOrder) {
    LogAll({"A", "x1", "B", "x2", "C", "x3"});
    tm.Undo();   // x3
    tm.Undo();   // C
    // Before the call the undo history is A, x1, B, x2 and the redo history x3, C; afterwards A, B
    // and C are left.
    const std::size_t removed = tm.RemoveIf([](const MvcCommand& cmd) { return Text(&cmd)[0] == 'x'; });
    EXPECT_EQ(removed, 3u);
    std::sort(journal.deleted.begin(), journal.deleted.end());
    EXPECT_EQ(journal.deleted, (Log{"x1", "x2", "x3"}));
    EXPECT_EQ(tm.GetUndoCount(), 2u);
    EXPECT_EQ(tm.GetRedoCount(), 1u);
    journal.calls.clear();
    EXPECT_EQ(Text(tm.Redo()), "C");
    EXPECT_EQ(Text(tm.Redo()), "(none)");
    EXPECT_EQ(Text(tm.Undo()), "C");
    EXPECT_EQ(Text(tm.Undo()), "B");
    EXPECT_EQ(Text(tm.Undo()), "A");
    EXPECT_EQ(journal.calls, (Log{"E:C", "U:C", "U:B", "U:A"}));
    EXPECT_EQ(tm.RemoveIf([](const MvcCommand&) { return false; }), 0u);
    EXPECT_EQ(journal.live, 3);
}

TEST_F(MvcTransactions, DoExecutesThenRecordsAndDropsFailures) {
    EXPECT_TRUE(tm.Do(Make("A")));
    TextCmd* failing = Make("F");
    failing->executeResult = false;
    // F is executed, fails, is deleted and never recorded; null is refused by both Do and Log
    // without any call.
    EXPECT_FALSE(tm.Do(failing));
    EXPECT_FALSE(tm.Do(nullptr));
    EXPECT_FALSE(tm.Log(nullptr));
    EXPECT_EQ(journal.calls, (Log{"E:A", "E:F"}));
    EXPECT_EQ(journal.deleted, (Log{"F"}));
    EXPECT_EQ(tm.GetUndoCount(), 1u);
    EXPECT_EQ(Text(tm.PeekUndo()), "A");
}

TEST_F(MvcTransactions, ShrinkingTheHistoryDropsTheOldest) {
    LogAll({"A", "B", "C", "D"});
    tm.Undo();
    // After the undo the histories are A, B, C and D; a bound of 2 deletes A, and the single D is
    // within bound.
    tm.SetHistorySize(2);
    EXPECT_EQ(journal.deleted, (Log{"A"}));
    EXPECT_EQ(tm.GetUndoCount(), 2u);
    // The size is raised to 1, so B is deleted too and each history keeps only its newest command.
    tm.SetHistorySize(0);   // at least one step stays
    EXPECT_EQ(tm.GetHistorySize(), 1u);
    EXPECT_EQ(Text(tm.PeekUndo()), "C");
    EXPECT_EQ(Text(tm.PeekRedo()), "D");
}

TEST_F(MvcTransactions, HandlersMayResetTheHistoryWhileACommandRuns) {
    LogAll({"A", "B"});
    auto* c = Make("C");
    // Undo takes C out of the history before Unexecute runs, so the Clear it triggers deletes A
    // and B but not C, which then lands on the redo history.
    c->onUnexecute = [this] { tm.Clear(); };
    c->onExecute = [this] { tm.Log(Make("D")); };
    tm.Log(c);
    EXPECT_EQ(Text(tm.Undo()), "C");      // C survives the Clear it caused
    EXPECT_EQ(journal.deleted, (Log{"A", "B"}));
    c->onUnexecute = nullptr;
    // Redo takes C out, its Execute logs D onto the empty undo history, and C is pushed on top, so
    // the undo history reads D, C.
    EXPECT_EQ(Text(tm.Redo()), "C");      // the D logged by Execute sits below C
    EXPECT_EQ(Text(tm.Undo()), "C");
    EXPECT_EQ(Text(tm.PeekUndo()), "D");
}

// The model's own Do, Undo and Redo.
class Session : public MvcPresentationModel_T<MvcVisualPart> {};

TEST(MvcModelForwarding, PresentationModelUsesItsEmbeddedHistory) {
    Journal journal;
    Session model;
    // A presentation model starts out pointing at its embedded history, sized 10, with nothing to
    // undo.
    ASSERT_EQ(model.GetTransactionModel(), &model.GetOwnTransactionModel());
    EXPECT_EQ(model.GetTransactionModel()->GetHistorySize(), 10u);
    EXPECT_FALSE(model.IsModified());
    EXPECT_FALSE(model.Undo());

    EXPECT_TRUE(model.Do(new TextCmd("A", journal)));
    EXPECT_TRUE(model.Undo());
    EXPECT_FALSE(model.Undo());
    EXPECT_TRUE(model.Redo());
    EXPECT_FALSE(model.Redo());
    EXPECT_EQ(journal.calls, (Log{"E:A", "U:A", "E:A"}));

    MvcTransactionModel other;
    // The outside transaction model is empty; pointing back at the embedded one finds A still in
    // its undo history.
    model.SetTransactionModel(&other);
    EXPECT_FALSE(model.Undo());
    model.SetTransactionModel(&model.GetOwnTransactionModel());
    EXPECT_TRUE(model.Undo());
}

TEST(MvcModelForwarding, WithoutTransactionModelDoRunsAndDeletes) {
    Journal journal;
    MvcModel model;
    EXPECT_EQ(model.GetTransactionModel(), nullptr);
    // Without a transaction model Do runs A and deletes it at once: one Execute and no live
    // command left.
    EXPECT_TRUE(model.Do(new TextCmd("A", journal)));
    EXPECT_FALSE(model.Do(nullptr));
    EXPECT_EQ(journal.calls, (Log{"E:A"}));
    EXPECT_EQ(journal.live, 0);
    EXPECT_FALSE(model.Undo());
    EXPECT_FALSE(model.Redo());
}

TEST(MvcModelForwarding, HistoryDeletedWithTheModel) {
    Journal journal;
    {
        Session model;
        model.Do(new TextCmd("A", journal));
        model.Do(new TextCmd("B", journal));
        model.Undo();
    }
    // Destroying the presentation model deletes A in the undo history and B in the redo history.
    EXPECT_EQ(journal.live, 0);
}

}  // namespace
