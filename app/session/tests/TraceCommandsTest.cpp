// Trace commands: the deletions with Undo and Redo and the orders they leave, which
// traces are superfluous, the history cells kept in step, the Undo and Redo menu
// items, the ten-step history, and who owns a trace that is out of the list.
#include "app/session/tests/SessionModelFixture.h"

#include "app/session/TraceCommands.h"
#include "app/session/TraceGridComponent.h"
#include "platform/mvc/MvcTransactionModel.h"
#include "widgets/CmdUI.h"

namespace {

using apptest::SessionModelTest;
using Items = std::vector<std::string>;

using apptest::RecordingCmdUI;

// Counts the traces deleted, to see that each is deleted exactly once.
int g_deleted = 0;
class CountedTrace : public CMeasurementTrace {
public:
    ~CountedTrace() override { ++g_deleted; }
};

class TraceCommandsTest : public SessionModelTest {
protected:
    void SetUp() override {
        SessionModelTest::SetUp();
        g_deleted = 0;
    }

    // The stored traces' items, checking that the cells follow them one to one.
    Items Stored() {
        const Items items = StoredItems();
        const CTraceGridComponentSet& cells = Model().GetTraceGridComponents();
        EXPECT_EQ(cells.size(), items.size()) << "one cell per stored trace";
        auto cell = cells.begin();
        for (const CMeasurementTrace* trace : Model().GetTraces()) {
            if (cell == cells.end())
                break;
            EXPECT_EQ((*cell++)->GetTrace(), trace) << "cells in the order of the traces";
        }
        return items;
    }

    // The items of the removed list of the newest undoable command.
    Items Removed() {
        Items items;
        const auto* cmd = dynamic_cast<const CDeleteTracesCmd*>(Model().GetTransactionModel()->PeekUndo());
        if (cmd)
            for (const CMeasurementTrace* trace : cmd->GetRemovedTraces())
                items.push_back(trace->m_ItemString);
        return items;
    }

    std::string UndoText() {
        RecordingCmdUI ui;
        Model().OnUpdateEditUndo(&ui);
        return (ui.enabled ? "+" : "-") + ui.text;
    }
    std::string RedoText() {
        RecordingCmdUI ui;
        Model().OnUpdateEditRedo(&ui);
        return (ui.enabled ? "+" : "-") + ui.text;
    }
};

TEST_F(TraceCommandsTest, DeleteAllAndUndoRestoreTheEarlierOrder) {
    for (const char* item : {"A", "B", "C"})
        AddTrace(item, "p");
    apptest::RecordingObserver observer;
    Model().AttachObserver(&observer);
    Model().SetModifiedFlag();
    EXPECT_EQ(UndoText(), "-&Undo\tCtrl+Z");

    Model().DeleteAllTraces();
    EXPECT_EQ(Stored(), Items{});
    EXPECT_EQ(Removed(), (Items{"C", "B", "A"})) << "the removed list ends up reversed";
    EXPECT_FALSE(Model().IsModified()) << "nothing left to save";
    EXPECT_EQ(observer.seen, std::vector<std::string>{"0x3004"});
    EXPECT_EQ(UndoText(), "+&Undo Delete All\tCtrl+Z");
    EXPECT_EQ(RedoText(), "-&Redo\tCtrl+Y");

    AddTrace("D", "p");   // a trace taken after the deletion stays first
    ASSERT_TRUE(Model().Undo());
    EXPECT_EQ(Stored(), (Items{"D", "A", "B", "C"}));
    EXPECT_TRUE(Model().IsModified()) << "the restored traces are offered for saving at exit";
    EXPECT_EQ(RedoText(), "+&Redo Delete All\tCtrl+Y");
    EXPECT_EQ(UndoText(), "-&Undo\tCtrl+Z");

    ASSERT_TRUE(Model().Redo());
    EXPECT_EQ(Stored(), Items{});
    ASSERT_TRUE(Model().Undo());
    EXPECT_EQ(Stored(), (Items{"D", "A", "B", "C"}));
}

TEST_F(TraceCommandsTest, DeleteDisabledAndUndoPutTheTracesAtTheHead) {
    AddTrace("A", "p");
    AddTrace("B", "p", 0, 0);
    AddTrace("C", "p");
    AddTrace("D", "p", 0, 0);
    Model().DeleteDisabledTraces();
    EXPECT_EQ(Stored(), (Items{"A", "C"}));
    EXPECT_EQ(Removed(), (Items{"D", "B"}));
    EXPECT_EQ(UndoText(), "+&Undo Delete Disabled\tCtrl+Z");
    ASSERT_TRUE(Model().Undo());
    EXPECT_EQ(Stored(), (Items{"D", "B", "A", "C"}));
    EXPECT_TRUE(Model().IsModified());
    ASSERT_TRUE(Model().Redo());
    EXPECT_EQ(Stored(), (Items{"A", "C"}));
}

TEST_F(TraceCommandsTest, DeleteDisabledWithNothingDisabledChangesNothingEitherWay) {
    AddTrace("A", "p");
    Model().DeleteDisabledTraces();
    ASSERT_TRUE(Model().GetTransactionModel()->CanUndo()) << "logged even so";
    EXPECT_TRUE(Model().Undo());
    EXPECT_EQ(Stored(), Items{"A"});
    EXPECT_FALSE(Model().IsModified());
}

TEST_F(TraceCommandsTest, DeleteSuperfluousKeepsTheNewestOfEachItemAndPoint) {
    // Oldest first: item, point.
    AddTrace("A", "p1", 1);
    AddTrace("", "", 2);
    AddTrace("Speed Test", "p3", 3);
    AddTrace("A", "p2", 4);
    AddTrace("A", "p1", 5);
    AddTrace("speed test", "", 6);
    AddTrace("", "p7", 7);
    const CMeasurementTrace* newerA1 = Model().GetTraces().GetAt(Model().GetTraces().FindIndex(4));
    Model().DeleteSuperfluousTraces();
    EXPECT_EQ(Stored(), (Items{"A", "A", "speed test", ""}));
    EXPECT_EQ(Model().GetTraces().GetAt(Model().GetTraces().FindIndex(1)), newerA1)
        << "the newer trace of A at p1 stays";
    // The walk runs from the newest: the older A/p1 goes when the newer is
    // visited, then the speed test and the empty trace as they are reached.
    EXPECT_EQ(Removed(), (Items{"", "Speed Test", "A"}));
    EXPECT_EQ(UndoText(), "+&Undo Delete Superfluous\tCtrl+Z");

    ASSERT_TRUE(Model().Undo());
    EXPECT_EQ(Stored(), (Items{"", "Speed Test", "A", "A", "A", "speed test", ""}));
    EXPECT_TRUE(Model().IsModified());

    ASSERT_TRUE(Model().Redo());
    EXPECT_EQ(Stored(), (Items{"A", "A", "speed test", ""}));
    EXPECT_EQ(Model().GetTraces().GetAt(Model().GetTraces().FindIndex(1)), newerA1);
    EXPECT_EQ(Removed(), (Items{"", "Speed Test", "A"}));
}

// A disabled trace (a trace cut short is stored so) goes before an enabled one of
// its pair whenever it was taken; of a pair all disabled the one taken last stays.
TEST_F(TraceCommandsTest, DeleteSuperfluousKeepsAnEnabledTraceOfAPairBeforeADisabledOne) {
    const struct {
        const char* what;
        std::vector<std::pair<unsigned, int>> taken;   // tick and enabled flag, in list order
        unsigned kept;                                 // the tick of the trace left
    } cases[] = {
        {"enabled, then disabled", {{100, 1}, {200, 0}}, 100},
        {"disabled, then enabled", {{100, 0}, {200, 1}}, 200},
        {"two enabled, then disabled", {{100, 1}, {200, 1}, {300, 0}}, 200},
        {"all disabled", {{100, 0}, {200, 0}}, 200},
        {"a disabled one put back at the head after an undo", {{300, 0}, {100, 1}}, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Model().DeleteAllTraces();
        for (const auto& [tick, enabled] : c.taken)
            AddTrace("A", "p", tick, enabled);
        Model().DeleteSuperfluousTraces();
        ASSERT_EQ(Stored(), Items{"A"});
        EXPECT_EQ(Model().GetTraces().GetHead()->m_dwCreationTick, c.kept);
    }
}

TEST_F(TraceCommandsTest, AfterAnUndoTheTraceTakenLastIsKeptWhereverItStands) {
    // The newer trace of a pair is disabled and deleted; Undo puts it back at the
    // head, in front of the older one.
    AddTrace("A", "p1", 100);
    AddTrace("B", "p1", 200);
    CMeasurementTrace* newer = AddTrace("A", "p1", 300, 0);
    Model().DeleteDisabledTraces();
    ASSERT_TRUE(Model().Undo());
    ASSERT_EQ(Model().GetTraces().GetHead(), newer);
    newer->m_bEnabled = 1;

    Model().DeleteSuperfluousTraces();
    EXPECT_EQ(Stored(), (Items{"A", "B"}));
    EXPECT_EQ(Model().GetTraces().GetHead(), newer) << "kept by when it was taken, not by where it stands";
}

TEST_F(TraceCommandsTest, TimeStampsCompareAcrossTheirWrap) {
    AddTrace("A", "p", 0xFFFFFFF0u);   // taken just before the tick count wrapped
    CMeasurementTrace* after = AddTrace("A", "p", 0x10u);
    Model().GetTraces().RemoveAt(Model().GetTraces().Find(after));   // stand it at the head
    Model().GetTraces().AddHead(after);
    Model().GetTraceGridComponents().pop_back();
    Model().GetTraceGridComponents().push_front(std::make_unique<CTraceGridComponent>(after, &Model()));
    Model().DeleteSuperfluousTraces();
    ASSERT_EQ(Model().GetTraces().GetCount(), 1);
    EXPECT_EQ(Model().GetTraces().GetHead(), after);
}

TEST_F(TraceCommandsTest, TheHistoryHoldsTenStepsAndDeletesWhatDropsOut) {
    auto* disabled = new CountedTrace;
    disabled->m_bEnabled = 0;
    CAddTraceCmd(Model(), std::unique_ptr<CMeasurementTrace>(disabled), true).Execute();
    Model().DeleteDisabledTraces();   // the oldest step holds the trace
    for (int i = 0; i < 9; ++i)
        Model().DeleteAllTraces();
    EXPECT_EQ(g_deleted, 0);
    Model().DeleteAllTraces();   // the eleventh
    EXPECT_EQ(g_deleted, 1) << "the oldest step went, with the trace it held";
    int undone = 0;
    while (Model().Undo())
        ++undone;
    EXPECT_EQ(undone, 10);
    EXPECT_EQ(Stored(), Items{});
}

TEST_F(TraceCommandsTest, ATraceOutOfTheListBelongsToTheCommandHoldingIt) {
    {   // Deleted and never added back: the command deletes it.
        auto* trace = new CountedTrace;
        CAddTraceCmd(Model(), std::unique_ptr<CMeasurementTrace>(trace), true).Execute();
        CDeleteTraceCmd remove(Model(), trace);
        EXPECT_TRUE(remove.Execute());
        EXPECT_EQ(Stored(), Items{});
        EXPECT_EQ(g_deleted, 0);
    }
    EXPECT_EQ(g_deleted, 1);

    {   // Deleted and added back: the list has it again.
        auto* trace = new CountedTrace;
        trace->m_ItemString = "back";
        AddTrace("first", "p");
        CAddTraceCmd(Model(), std::unique_ptr<CMeasurementTrace>(trace), true).Execute();
        CDeleteTraceCmd remove(Model(), trace);
        remove.Execute();
        EXPECT_TRUE(remove.Unexecute());
        EXPECT_FALSE(remove.Unexecute()) << "nothing left to put back";
        EXPECT_EQ(Stored(), (Items{"back", "first"})) << "back at the head";
    }
    EXPECT_EQ(g_deleted, 1);

    {   // An add taken back holds the trace again; a trace not stored is passed over.
        auto* trace = new CountedTrace;
        CAddTraceCmd add(Model(), std::unique_ptr<CMeasurementTrace>(trace), true);
        add.Execute();
        EXPECT_TRUE(add.Unexecute());
        EXPECT_EQ(Stored(), (Items{"back", "first"}));
        CDeleteTraceCmd again(Model(), trace);
        EXPECT_TRUE(again.Execute());
        EXPECT_EQ(again.TakeTrace(), nullptr);
    }
    EXPECT_EQ(g_deleted, 2);
    m_model.reset();
    EXPECT_EQ(g_deleted, 3) << "the stored one goes with the model";
}

TEST_F(TraceCommandsTest, TheDeleteMenuItemsNeedAStoredTrace) {
    RecordingCmdUI ui;
    Model().OnUpdateDeleteTraces(&ui);
    EXPECT_FALSE(ui.enabled);
    AddTrace("A", "p");
    Model().OnUpdateDeleteTraces(&ui);
    EXPECT_TRUE(ui.enabled);
}

TEST_F(TraceCommandsTest, CommandsHaveTheirNumbersAndUndoTexts) {
    struct Case {
        std::unique_ptr<CSessionCmd> cmd;
        UINT id;
        const char* text;
    };
    MidiSettings midi;
    Case cases[] = {
        {std::make_unique<CAddTraceCmd>(Model(), nullptr, true), 0x3000, "Add Trace"},
        {std::make_unique<CDeleteTraceCmd>(Model(), nullptr), 0x3001, "Delete Trace"},
        {std::make_unique<CDeleteDisabledTracesCmd>(Model()), 0x3002, "Delete Disabled"},
        {std::make_unique<CDeleteSuperfluousTracesCmd>(Model()), 0x3002, "Delete Superfluous"},
        {std::make_unique<CDeleteAllTracesCmd>(Model()), 0x3004, "Delete All"},
        {std::make_unique<CUpdateMidiCmd>(Model(), &midi), 0x6000, "Update MIDI"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.cmd->GetMessageId(), c.id) << c.text;
        EXPECT_EQ(c.cmd->GetUndoText(), c.text);
    }
    EXPECT_TRUE(cases[5].cmd->Unexecute());
}

}  // namespace
