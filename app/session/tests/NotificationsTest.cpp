// The session model's notifications: each operation sends its command with its
// payload to every observer but the sender, and the selections keep their indexes
// within the potency and dosage lists.
#include "app/session/tests/SessionModelFixture.h"

#include "anatomy/TestKeys.h"
#include "store/session/Dosage.h"
#include "store/session/HoldTray.h"
#include "store/session/TestFilter.h"
#include "store/session/tests/SessionFixture.h"
#include "testing/ScriptedPrompter.h"
#include "testing/WhenModal.h"

#include <functional>

namespace {

using apptest::RecordingObserver;
using apptest::SessionModelTest;

// Adds three potencies (D6, D12, C30) and two dosages, then attaches three observers with `sender`
// in the middle. Requiring the first and last to see the same list shows that leaving out the
// sender does not also drop the observers after it.
class NotificationsTest : public SessionModelTest {
protected:
    void SetUp() override {
        SessionModelTest::SetUp();
        // The order of these names is what the indexes select: index 1 must come out as "D12" in
        // the recorded payload.
        for (const char* name : {"D6", "D12", "C30"}) {
            auto* potency = new CPotency;
            potency->m_DisplayName = name;
            Model().m_pPotencyList->AddToEnd(potency);
        }
        // Dosage index 0 is "1 drop" and index 1 is "5 drops"; the selection cases rely on this
        // order.
        for (const char* name : {"1 drop", "5 drops"}) {
            auto* dosage = new CDosage;
            dosage->m_DisplayName = name;
            Model().m_pDosageList->AddToEnd(dosage);
        }
        // Attached in this order so that `sender` sits between two observers that must both still
        // hear every command.
        for (auto* observer : {&first, &sender, &last})
            Model().AttachObserver(observer);
    }

    // Runs the operation with `sender` as the sender; what every other observer saw.
    std::vector<std::string> Run(const std::function<void(CSessionModel&, MvcDefObserver*)>& operation) {
        // Clears every record first, so what is returned holds only this operation's commands and
        // nothing from earlier cases or from attaching.
        for (auto* observer : {&first, &sender, &last})
            observer->seen.clear();
        operation(Model(), &sender);
        EXPECT_EQ(first.seen, last.seen) << "every other observer hears the same";
        EXPECT_TRUE(sender.seen.empty()) << "the sender hears nothing";
        // Returning `first` is enough, because the line above has already required `last` to match
        // it.
        return first.seen;
    }

    RecordingObserver first;
    RecordingObserver sender;
    RecordingObserver last;
};

using Seen = std::vector<std::string>;

// One row per operation: a name for the failure message, the operation run with `sender`, and the
// exact commands every other observer must record. Each operation sends one command.
TEST_F(NotificationsTest, EachOperationSendsItsCommandToAllButTheSender) {
    struct Case {
        const char* name;
        std::function<void(CSessionModel&, MvcDefObserver*)> operation;
        Seen seen;
    };
    // SetItemFontName and SetItemFontSize both send the bare 0x2111. SetSensitivity shows its
    // payload with two decimals, so 1.5f gives "1.50". An index of -1 selects no potency and is
    // sent as "none".
    const Case cases[] = {
        {"SelectPotency", [](CSessionModel& m, MvcDefObserver* s) { m.SelectPotency(s, 1); }, {"0x2050 potency=D12"}},
        {"SelectPotency none", [](CSessionModel& m, MvcDefObserver* s) { m.SelectPotency(s, -1); },
         {"0x2050 potency=none"}},
        {"SelectDosage", [](CSessionModel& m, MvcDefObserver* s) { m.SelectDosage(s, 0); }, {"0x2051 dosage=1 drop"}},
        {"SelectClient", [](CSessionModel& m, MvcDefObserver* s) { m.SelectClient(s, 4, 2); },
         {"0x2060 client=4 viewer=2"}},
        {"DeleteSession", [](CSessionModel& m, MvcDefObserver* s) { m.DeleteSession(s, 9); }, {"0x2071 session=9"}},
        {"SetSensitivity", [](CSessionModel& m, MvcDefObserver* s) { m.SetSensitivity(s, 1.5f); },
         {"0x2027 sensitivity=1.50"}},
        {"SetVollMode", [](CSessionModel& m, MvcDefObserver* s) { m.SetVollMode(s, 1); }, {"0x2030 voll=1"}},
        {"TurnOnItemTest", [](CSessionModel& m, MvcDefObserver* s) { m.TurnOnItemTest(s); }, {"0x2032"}},
        {"SetItemFontName", [](CSessionModel& m, MvcDefObserver* s) { m.SetItemFontName(s, "Tahoma"); }, {"0x2111"}},
        {"SetItemFontSize", [](CSessionModel& m, MvcDefObserver* s) { m.SetItemFontSize(s, 20); }, {"0x2111"}},
        {"NotifyFiltersChanged", [](CSessionModel& m, MvcDefObserver* s) { m.NotifyFiltersChanged(s); }, {"0x3110"}},
    };
    // Run clears the records for each row, but the model keeps its state from row to row, which is
    // why the font values can be checked after the loop.
    for (const Case& c : cases)
        EXPECT_EQ(Run(c.operation), c.seen) << c.name;
    // The font setters store their values as well as announcing them.
    EXPECT_EQ(Model().m_strItemFontName, "Tahoma");
    EXPECT_EQ(Model().m_nItemFontSize, 20);
}

// These operations take no sender, so all three observers, `sender` included, must see the same
// commands. Run cannot be used here because it requires `sender` to see nothing.
TEST_F(NotificationsTest, OperationsWithoutASenderReachEveryObserver) {
    struct Case {
        const char* name;
        std::function<void(CSessionModel&)> operation;
        Seen seen;
    };
    MidiSettings midi;
    midi.MidiChannel = 3;
    midi.MidiPatch = 40;
    // The scale, time, hold and show switches send a plain "refresh" instead of a numbered
    // command. The lambda for UpdateMidiSettings captures `midi` by reference.
    const Case cases[] = {
        {"ResetFilterSelection", [](CSessionModel& m) { m.ResetFilterSelection(); }, {"0x3110"}},
        {"ResetHoldTrays", [](CSessionModel& m) { m.ResetHoldTrays(); }, {"0x4073"}},
        {"UpdateMidiSettings", [&](CSessionModel& m) { m.UpdateMidiSettings(midi); }, {"0x6000 channel=3 patch=40"}},
        {"TogglePointTesting", [](CSessionModel& m) { m.TogglePointTesting(); }, {"0x1049"}},
        {"SetMaxVerticalScale", [](CSessionModel& m) { m.SetMaxVerticalScale(200); }, {"refresh"}},
        {"SetTraceTime", [](CSessionModel& m) { m.SetTraceTime(20); }, {"refresh"}},
        {"SetHoldDecay", [](CSessionModel& m) { m.SetHoldDecay(30); }, {"refresh"}},
        {"SetHoldDuration", [](CSessionModel& m) { m.SetHoldDuration(5); }, {"refresh"}},
        {"ToggleShowArchive", [](CSessionModel& m) { m.ToggleShowArchive(); }, {"refresh"}},
        {"ToggleShowReference", [](CSessionModel& m) { m.ToggleShowReference(); }, {"refresh"}},
    };
    // The records are cleared here in place of Run, for the reason given above.
    for (const Case& c : cases) {
        for (auto* observer : {&first, &sender, &last})
            observer->seen.clear();
        c.operation(Model());
        for (auto* observer : {&first, &sender, &last})
            EXPECT_EQ(observer->seen, c.seen) << c.name;
    }
    EXPECT_EQ(Model().m_MidiSettings.MidiPatch, 40);
    // These are the values after one call of each setter or toggle made in the loop.
    EXPECT_EQ(Model().m_bPointTesting, 0);
    EXPECT_EQ(Model().m_nMaxVerticalScaleActive, 200);
    EXPECT_EQ(Model().m_nTraceTimeActive, 20);
    EXPECT_EQ(Model().m_nHoldDecay, 30);
    EXPECT_EQ(Model().m_nHoldDuration, 5);
    EXPECT_EQ(Model().m_bShowArchive, 1);
    EXPECT_EQ(Model().m_bShowReference, 1);
}

// Each row sets the potency index directly, runs one step, and checks both the index that results
// and what was announced.
TEST_F(NotificationsTest, SelectionsStepWithinTheirLists) {
    struct Case {
        const char* name;
        int before;
        std::function<void(CSessionModel&, MvcDefObserver*)> operation;
        int after;
        Seen seen;
    };
    const auto next = [](CSessionModel& m, MvcDefObserver* s) { m.SelectNextPotency(s); };
    const auto previous = [](CSessionModel& m, MvcDefObserver* s) { m.SelectPreviousPotency(s); };
    // A step past either end keeps the index and still announces it. With no selection (-1),
    // nothing moves and nothing is sent. A direct index of 3 (beyond the three entries 0 to 2), or
    // any negative index other than -1, is ignored without a command.
    const Case cases[] = {
        {"next", 0, next, 1, {"0x2050 potency=D12"}},
        {"next on the last keeps it and still sends", 2, next, 2, {"0x2050 potency=C30"}},
        {"next without a selection", -1, next, -1, {}},
        {"previous", 2, previous, 1, {"0x2050 potency=D12"}},
        {"previous on the first", 0, previous, 0, {"0x2050 potency=D6"}},
        {"previous without a selection", -1, previous, -1, {}},
        {"an index beyond the list", 1, [](CSessionModel& m, MvcDefObserver* s) { m.SelectPotency(s, 3); }, 1, {}},
        {"a negative index other than -1", 1, [](CSessionModel& m, MvcDefObserver* s) { m.SelectPotency(s, -2); }, 1,
         {}},
    };
    for (const Case& c : cases) {
        // Set directly, so the setup itself announces nothing.
        Model().m_nPotencyIndex = c.before;
        EXPECT_EQ(Run(c.operation), c.seen) << c.name;
        EXPECT_EQ(Model().m_nPotencyIndex, c.after) << c.name;
    }

    // Dosages follow the same rule: previous at index 0 stays at 0 and still sends "1 drop", and
    // next then moves to 1.
    Model().m_nDosageIndex = 0;
    EXPECT_EQ(Run([](CSessionModel& m, MvcDefObserver* s) { m.SelectPreviousDosage(s); }), Seen{"0x2051 dosage=1 drop"});
    EXPECT_EQ(Run([](CSessionModel& m, MvcDefObserver* s) { m.SelectNextDosage(s); }), Seen{"0x2051 dosage=5 drops"});
    EXPECT_EQ(Model().m_nDosageIndex, 1);
}

// Setting a sensitivity while Voll mode is on turns Voll mode off, but only 0x2027 is sent and no
// 0x2030. The vertical scale follows: the active scale outside Voll mode, and 100 inside it.
// SetVollMode also accepts a null sender.
TEST_F(NotificationsTest, SensitivityLeavesVollModeWithoutAnnouncingIt) {
    Model().m_bUseVollCal = 1;
    EXPECT_EQ(Run([](CSessionModel& m, MvcDefObserver* s) { m.SetSensitivity(s, 1.2f); }),
              Seen{"0x2027 sensitivity=1.20"});
    EXPECT_EQ(Model().m_bUseVollCal, 0);
    EXPECT_EQ(Model().m_fSensitivity, 1.2f);
    EXPECT_EQ(Model().GetMaxVerticalScale(), Model().m_nMaxVerticalScaleActive);
    Model().SetVollMode(nullptr, 1);
    EXPECT_EQ(Model().GetMaxVerticalScale(), 100);
}

// The filter and the tray are read through their raw pointers after the resets. So the resets
// clear the active mark and empty the tray's items, while the filter and the tray themselves stay
// alive.
TEST_F(NotificationsTest, ResetsClearTheFilterMarksAndTheTrays) {
    auto* filter = new CTestFilter;
    filter->m_bActive = 1;
    Model().m_pFilterList->AddToEnd(filter);
    auto* tray = new CHoldTray;
    tray->m_Items.AddToEnd(new CHoldTrayItem);
    Model().m_pHoldTrayList->AddToEnd(tray);
    Model().ResetFilterSelection();
    Model().ResetHoldTrays();
    EXPECT_EQ(filter->m_bActive, 0);
    EXPECT_EQ(tray->m_Items.GetCount(), 0);
}

// EnableTestKeys returns the state it replaces. Inside the dialog it returns false, so the keys
// were off while the dialog ran. After the dialog it returns true, so the model turned them back
// on.
TEST_F(NotificationsTest, TheFilterDialogRunsWithTheTestKeysOff) {
    EnableTestKeys(true);
    bool keysDuring = true;
    // Arms a handler for the next modal dialog: it notes the key state and presses the given
    // button.
    const auto answer = [&keysDuring](int button) {
        tovtest::WhenModal([&keysDuring, button](QWidget* dialog) {
            keysDuring = EnableTestKeys(false);
            tovtest::ClickButton(dialog, button);
        });
    };
    // Cancel sends nothing; OK announces the selection.
    answer(IDCANCEL);
    EXPECT_EQ(Run([](CSessionModel& m, MvcDefObserver* s) { m.SelectFilters(s); }), Seen{});
    EXPECT_FALSE(keysDuring);
    answer(IDOK);
    EXPECT_EQ(Run([](CSessionModel& m, MvcDefObserver* s) { m.SelectFilters(s); }), Seen{"0x3110"});
    EXPECT_TRUE(EnableTestKeys(false));
}

// Without an open database DeleteClient does nothing. After InitDatabase on a file with two
// patient rows, deleting client 1 announces 0x2061 and leaves one client.
TEST_F(NotificationsTest, DeletingAClientAnnouncesItOnceTheRowIsGone) {
    // Not open: nothing deleted, nothing announced.
    EXPECT_EQ(Run([](CSessionModel& m, MvcDefObserver* s) { m.DeleteClient(s, 1); }), Seen{});

    sessiontest::MakeSessionDatabase(AppFile("session.mdb"),
                                     "INSERT INTO tblPatients (PatientID, LastName) VALUES (1, 'A'), (2, 'B');");
    ASSERT_EQ(Model().InitDatabase(), 1);
    EXPECT_EQ(Run([](CSessionModel& m, MvcDefObserver* s) { m.DeleteClient(s, 1); }), Seen{"0x2061 client=1"});
    EXPECT_EQ(Model().GetClientCount(), 1);
}

}  // namespace
