// The preference pages of the session settings and the devices, each in a sheet run
// modally with scripted dialogs: live changes while editing, the values found put
// back on Cancel, what Apply and OK store; the encoder page on a fake device and a
// manual clock; the trace-sound page with and without MIDI outputs; the list pages
// (dosages, potencies, testers, hold trays, filters) over a session database of
// the test's own: the writes an edit asks for, what Cancel keeps.
#include "app/prefs/PrefsDevicePages.h"
#include "app/prefs/PrefsListPages.h"
#include "app/prefs/PrefsPages.h"
#include "app/prefs/tests/InPlaceEdit.h"
#include "app/session/tests/SessionSaveFixture.h"

#include "app/items/FilterBar.h"
#include "app/items/HoldTrayCommands.h"
#include "app/items/ItemDisplayModel.h"
#include "app/items/windows/SingleItemWindow.h"
#include "app/session/SessionSaveDialog.h"
#include "app/session/SessionViewerModel.h"
#include "platform/ui/ControlId.h"
#include "widgets/PrefsOrderedListbox.h"

#include "platform/base/Clock.h"
#include "platform/media/MidiOut.h"
#include "store/core/tests/RowsWithoutParent.h"
#include "testing/DatabaseFixture.h"
#include "testing/EventWaits.h"
#include "testing/FullDisk.h"
#include "testing/KeyInput.h"
#include "testing/ScriptedPrompter.h"
#include "testing/TextBoxInput.h"
#include "testing/Waits.h"
#include "testing/WhenModal.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <memory>


namespace {

using apptest::SessionModelTest;

// Runs a sheet of these pages, opened at `start`, with `action` on the open sheet;
// the action ends it. The sheet's result.
int RunSheet(std::initializer_list<CPropertyPage*> pages, int start, const std::function<void(CPropertySheet&)>& action) {
    // The sheet is built empty; each page is added in the order given, and `start` picks the page
    // shown first. Only that page is set up before `action` runs, so a test that needs a second
    // page set up has to switch to it itself.
    CPropertySheet sheet("Tovric Preferences", nullptr, static_cast<UINT>(start));
    for (CPropertyPage* page : pages)
        sheet.AddPage(page);
    // Armed before DoModal, because DoModal blocks until the sheet closes; an action armed
    // afterwards would never run. The action has to end the sheet (OK, Cancel or reject), or
    // DoModal would not return.
    tovtest::WhenModal([&](QWidget*) { action(sheet); });
    // The result is the button that ended the sheet, IDOK or IDCANCEL as the tests compare it;
    // reject() by Escape counts as Cancel.
    return sheet.DoModal();
}

// Presses the sheet's own button, so OK, Cancel and Apply take the same route through the sheet to
// every page that a user's click takes, rather than calling a page's handler directly.
void Click(CPropertySheet& sheet, int id) { sheet.GetButton(id)->click(); }

// Flattens the colours in a fixed order: ten per settings object for main, history and viewer
// (indices 0-9, 10-19, 20-29), then main's hover and selected colours at 30 and 31. For example,
// index 10 is the history settings' m_crTrace and index 29 is the viewer's m_crItemNormal. The
// order serves only to compare two snapshots element by element.
std::array<COLORREF, 32> AllColors(CSessionModel& model) {
    std::array<COLORREF, 32> colors{};
    std::size_t i = 0;
    for (CGraphDisplaySettings* s : {&model.m_MainTraceSettings, &model.m_HistoryTraceSettings, &model.m_ViewerTraceSettings})
        for (COLORREF* c : {&s->m_crTrace, &s->m_crTraceArch, &s->m_crTraceRef, &s->m_crBkgnd, &s->m_crPeak,
                            &s->m_crDrop, &s->m_crHold, &s->m_crGrid, &s->m_crLabel, &s->m_crItemNormal})
            colors[i++] = *c;
    // Hover and selected are read from the main settings alone, so only those two fields of the
    // main object take part in the comparison.
    colors[30] = model.m_MainTraceSettings.m_crItemHover;
    colors[31] = model.m_MainTraceSettings.m_crItemSelected;
    return colors;
}

using PrefsPagesTest = SessionModelTest;

// One colours page alone in the sheet: every well is picked once through the scripted colour
// dialog, then Cancel has to bring back the whole snapshot taken before the sheet opened.
TEST_F(PrefsPagesTest, CancelOnTheColoursPagePutsAllThirtyTwoColoursBack) {
    apptest::RecordingObserver observer;
    Model().AttachObserver(&observer);
    const auto found = AllColors(Model());
    // The axis colour is not among the 32 wells; it is read here so the check after Cancel shows
    // that putting the wells back leaves it alone.
    const COLORREF axis = Model().m_HistoryTraceSettings.m_crAxis;
    CPrefsColorsPage page(Model());
    tovtest::ScriptedPrompter prompts;
    int result = RunSheet({&page}, 0, [&](CPropertySheet& sheet) {
        // Every well gets a colour of its own; the views follow each at once.
        COLORREF next = 0x010203;
        // Thirty-two ids, one per well, in the order the snapshot of AllColors lists the colours,
        // so pick i lands at index i.
        for (int id : {3020, 3054, 3057, 3060, 3063, 3065, 3076, 3077, 3079, 3103, 3105, 3119, 3097, 3111, 3129,
                       3101, 3115, 3136, 3099, 3114, 3132, 3086, 3108, 3126, 3084, 3093, 3122, 3087, 3141, 3150,
                       3094, 3106}) {
            // Scripted before the click, because the click opens the colour dialog modally and the
            // prompter has to answer it while the click is still running.
            prompts.ExpectColor(next);
            // Clicking goes through the well's own handler: the dialog, then SetColor, then
            // onPicked, which reaches the page and writes the colours into the model at once.
            page.GetWell(id)->click();
            EXPECT_EQ(page.GetWell(id)->GetColor(), next);
            next += 0x010101;
        }
        const auto picked = AllColors(Model());
        // Each of the 32 model colours now differs from the one found, which shows that every well
        // writes to its own field and no two wells share one.
        for (std::size_t i = 0; i < picked.size(); ++i)
            EXPECT_NE(picked[i], found[i]) << i;
        // Each pick announces a full redraw, so 32 picks give exactly 32 notices; a page that
        // announced only on OK would show none here.
        EXPECT_EQ(observer.seen.size(), 32u) << "a redraw for every pick";
        EXPECT_TRUE(page.IsModified());
        // Cancel comes after the notices have been counted; the colours are put back without a
        // notice of their own, so the count is not checked again afterwards.
        Click(sheet, IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    // Compares all 32 colours at once with the snapshot, so a single colour left behind after
    // Cancel fails here.
    EXPECT_EQ(AllColors(Model()), found);
    EXPECT_EQ(Model().m_HistoryTraceSettings.m_crAxis, axis);
    Model().DetachObserver(&observer);
}

// Starts in the variable mode with sensitivity 2.5; the mode chosen on the page changes the model
// at once, while the slider's value waits for OK, so Cancel has to undo only the mode.
TEST_F(PrefsPagesTest, CancelOnTheSensitivityPageAfterChoosingVollRestoresBoth) {
    Model().SetVollMode(nullptr, 0);
    Model().SetSensitivity(nullptr, 2.5f);
    CPrefsSensitivityPage page(Model());
    RunSheet({&page}, 0, [&](CPropertySheet& sheet) {
        EXPECT_TRUE(page.IsDlgButtonChecked(CPrefsSensitivityPage::IDC_VARIABLE));
        // The slider counts hundredths of the value: 2.5 gives position 250.
        EXPECT_EQ(page.GetDlgItem<QSlider>(CPrefsSensitivityPage::IDC_SLIDER)->value(), 250);
        EXPECT_EQ(page.GetDlgItemText(CPrefsSensitivityPage::IDC_VALUE), "2.50");
        page.GetDlgItem<QSlider>(CPrefsSensitivityPage::IDC_SLIDER)->setValue(437);
        // The text goes in tenths: position 437 shows 4.30, not 4.37.
        EXPECT_EQ(page.GetDlgItemText(CPrefsSensitivityPage::IDC_VALUE), "4.30");
        // Moving the slider only updates the page's text; the model keeps 2.5 until OK.
        EXPECT_FLOAT_EQ(Model().m_fSensitivity, 2.5f) << "the slider alone changes nothing yet";
        // Choosing the Voll mode writes the mode into the model straight away and disables the
        // slider, as the next two checks show.
        tovtest::ClickButton(&page, CPrefsSensitivityPage::IDC_VOLL);
        EXPECT_EQ(Model().m_bUseVollCal, 1) << "the mode changes at once";
        EXPECT_FALSE(page.GetDlgItem(CPrefsSensitivityPage::IDC_SLIDER)->isEnabled());
        Click(sheet, IDCANCEL);
    });
    // Cancel puts back both the mode found (0) and the sensitivity found (2.5), although only the
    // mode had been written.
    EXPECT_EQ(Model().m_bUseVollCal, 0);
    EXPECT_FLOAT_EQ(Model().m_fSensitivity, 2.5f);
}

// Starts in the Voll mode; switching to the variable mode and moving the slider to 320 must give
// the model mode 0 and 3.2 on OK.
TEST_F(PrefsPagesTest, OkOnTheSensitivityPageTakesTheSliderAndTheMode) {
    Model().SetVollMode(nullptr, 1);
    CPrefsSensitivityPage page(Model());
    RunSheet({&page}, 0, [&](CPropertySheet& sheet) {
        EXPECT_TRUE(page.IsDlgButtonChecked(CPrefsSensitivityPage::IDC_VOLL));
        // Position 100 stands for 1.00; the page has not been changed yet, so it is not marked
        // modified.
        EXPECT_EQ(page.GetDlgItem<QSlider>(CPrefsSensitivityPage::IDC_SLIDER)->value(), 100);
        EXPECT_FALSE(page.IsModified());
        tovtest::ClickButton(&page, CPrefsSensitivityPage::IDC_VARIABLE);
        // Moving the slider has to happen after the variable mode is chosen; in the Voll mode the
        // slider is disabled.
        page.GetDlgItem<QSlider>(CPrefsSensitivityPage::IDC_SLIDER)->setValue(320);
        Click(sheet, IDOK);
    });
    EXPECT_EQ(Model().m_bUseVollCal, 0);
    // Position 320 divided by a hundred gives the stored 3.2.
    EXPECT_FLOAT_EQ(Model().m_fSensitivity, 3.2f);
}

// With the model at 700 in the Voll mode, the vertical-scale slider (range 25 to 1500) shows 100,
// and an Apply writes that 100 into the model.
TEST_F(PrefsPagesTest, InVollModeTheTracePageShowsAHundredAndApplyStoresIt) {
    Model().m_nMaxVerticalScaleActive = 700;
    Model().SetVollMode(nullptr, 1);
    CPrefsTraceOptions1Page page(Model());
    RunSheet({&page}, 0, [&](CPropertySheet& sheet) {
        // Slider 0 is the vertical scale; its text control 3164 shows the same value.
        EXPECT_EQ(page.GetSlider(0)->value(), 100);
        EXPECT_EQ(page.GetDlgItemText(3164), "100");
        // The hold sliders offer what their labels say.
        EXPECT_EQ(page.GetSlider(2)->maximum(), 50);
        EXPECT_EQ(page.GetSlider(3)->maximum(), 40);
        // Nothing moved, so the Apply button is off; the sheet applies all the same.
        EXPECT_TRUE(sheet.Apply());
        EXPECT_EQ(Model().m_nMaxVerticalScaleActive, 100);
        Click(sheet, IDCANCEL);
    });
    // After that Apply the value 700 is not brought back by Cancel; the model keeps 100.
    EXPECT_EQ(Model().m_nMaxVerticalScaleActive, 100);
}

// Trace time (slider 1, range 1 to 60) is moved and hold decay is reset to its default; both reach
// the model at once and both are put back on Cancel.
TEST_F(PrefsPagesTest, TraceSlidersChangeTheSessionAtOnceAndCancelPutsThemBack) {
    Model().SetVollMode(nullptr, 0);
    Model().m_nTraceTimeActive = 12;
    Model().m_nHoldDecay = 20;
    CPrefsTraceOptions1Page page(Model());
    RunSheet({&page}, 0, [&](CPropertySheet& sheet) {
        // setValue fires the slider's change signal just as a drag would, so the page's handler
        // writes the model and updates the text label 3170.
        page.GetSlider(1)->setValue(30);
        EXPECT_EQ(Model().m_nTraceTimeActive, 30);
        EXPECT_EQ(page.GetDlgItemText(3170), "30");
        EXPECT_TRUE(page.IsModified());
        // Returning to 12, the value found, clears the modified mark: the page compares the
        // sliders with m_found rather than remembering that something moved.
        page.GetSlider(1)->setValue(12);
        EXPECT_FALSE(page.IsModified()) << "back at the value found";
        // The default button for hold decay sets the slider to its kSliders default, 15, and
        // writes it to the model like any other move.
        tovtest::ClickButton(&page, 3177);   // hold decay's default
        EXPECT_EQ(Model().m_nHoldDecay, 15);
        Click(sheet, IDCANCEL);
    });
    // Cancel restores each setting that was touched, including the one set through the default
    // button.
    EXPECT_EQ(Model().m_nTraceTimeActive, 12);
    EXPECT_EQ(Model().m_nHoldDecay, 20);
}

// The clinic texts are written only by OK and Apply; after an Apply the sheet offers Close in
// place of Cancel, and closing it with Escape keeps what was applied.
TEST_F(PrefsPagesTest, ApplyOnTheClinicPageTurnsCancelIntoCloseAndTheTextsStay) {
    Model().m_ClinicInfo.m_strClinicName = "Old Clinic";
    Model().m_ClinicInfo.m_strCity = "Bern";
    CPrefsClinicPage page(Model());
    RunSheet({&page}, 0, [&](CPropertySheet& sheet) {
        // 3044 is the first of kEditIds, the edit that holds the clinic name.
        EXPECT_EQ(page.GetDlgItemText(3044), "Old Clinic");
        page.SetDlgItemText(3044, "New Clinic");
        EXPECT_TRUE(page.IsModified());
        // Typing marks the page modified but leaves the record unchanged.
        EXPECT_EQ(Model().m_ClinicInfo.m_strClinicName, "Old Clinic") << "only OK and Apply store";
        Click(sheet, ID_APPLY_NOW);
        EXPECT_EQ(Model().m_ClinicInfo.m_strClinicName, "New Clinic");
        // After Apply the sheet disables Cancel and renames OK to Close, so nothing remains for
        // Cancel to undo.
        EXPECT_FALSE(sheet.GetButton(IDCANCEL)->isEnabled());
        EXPECT_EQ(sheet.GetButton(IDOK)->text().toStdString(), "Close");
        // reject() is what Escape triggers; it closes the sheet with the Cancel result.
        sheet.reject();   // Escape
    });
    EXPECT_EQ(Model().m_ClinicInfo.m_strClinicName, "New Clinic");
    // The city edit was never touched; the texts are stored as a whole, so an unchanged field
    // keeps its value.
    EXPECT_EQ(Model().m_ClinicInfo.m_strCity, "Bern");
}

// The archive trace width of the history graph starts at 2. An 11 brings up the range message and
// changes nothing; a 7 is taken at once, the spin box follows it, and one redraw is announced.
TEST_F(PrefsPagesTest, AGraphWidthOutsideOneToTenIsRefused) {
    Model().m_HistoryTraceSettings.m_nTraceWidthArch = 2;
    apptest::RecordingObserver observer;
    Model().AttachObserver(&observer);
    CPrefsTraceOptions2Page page(Model());
    tovtest::ScriptedPrompter prompts;
    RunSheet({&page}, 0, [&](CPropertySheet& sheet) {
        EXPECT_EQ(page.GetDlgItemText(3130), "2");
        // Scripted before the text is set, because setting the text alone triggers the check and
        // the message box.
        prompts.ExpectMessageBox(IDOK, "Enter an integer between 1 and 10.");
        page.SetDlgItemText(3130, "11");
        // The refused 11 leaves the stored width at its last good value, and no observer hears
        // anything.
        EXPECT_EQ(Model().m_HistoryTraceSettings.m_nTraceWidthArch, 2);
        EXPECT_TRUE(observer.seen.empty());
        page.SetDlgItemText(3130, "7");
        EXPECT_EQ(Model().m_HistoryTraceSettings.m_nTraceWidthArch, 7);
        // 3171 is the spin box paired with edit 3130; it takes the accepted width, so edit and
        // spin box stay in step.
        EXPECT_EQ(page.GetDlgItem<QSpinBox>(3171)->value(), 7);
        EXPECT_EQ(observer.seen.size(), 1u);
        // The bar-graph check box writes the main settings' flag at once, from 1 to 0.
        tovtest::ClickButton(&page, 3192);   // "Show bar graph"
        EXPECT_EQ(Model().m_MainTraceSettings.m_bShowBar, 0);
        Click(sheet, IDCANCEL);
    });
    // Nothing left pending shows that the range message was shown exactly once, as scripted.
    EXPECT_EQ(prompts.Pending(), 0u);
    // Cancel brings back both the width and the flag, although each had already been written to
    // the model.
    EXPECT_EQ(Model().m_HistoryTraceSettings.m_nTraceWidthArch, 2);
    EXPECT_EQ(Model().m_MainTraceSettings.m_bShowBar, 1);
    Model().DetachObserver(&observer);
}

// Six runs, three choices each closed with OK and with Cancel. The value stored equals the index
// of the radio button in `ids`: parallel 0, USB 1, none 2.
TEST_F(PrefsPagesTest, TheTransmitChoiceIsStoredOnOkAndPutBackOnCancel) {
    const int ids[] = {CPrefsLumivanePage::IDC_PARALLEL, CPrefsLumivanePage::IDC_USB, CPrefsLumivanePage::IDC_NONE};
    for (int choice = 0; choice < 3; ++choice) {
        for (const int button : {IDOK, IDCANCEL}) {
            // The starting value (choice + 1) % 3 always differs from the choice, so each click is
            // a real change; for choice 2 the model starts at 0.
            Model().m_nLumivaneInterfaceType = (choice + 1) % 3;
            // A new page for each run, because each sheet is set up afresh from the model value
            // just written.
            CPrefsLumivanePage page(Model());
            RunSheet({&page}, 0, [&](CPropertySheet& sheet) {
                tovtest::ClickButton(&page, ids[choice]);
                EXPECT_TRUE(page.IsModified());
                Click(sheet, button);
            });
            // OK keeps the value clicked; Cancel brings back the one found, for example 1 when
            // choice is 0.
            EXPECT_EQ(Model().m_nLumivaneInterfaceType, button == IDOK ? choice : (choice + 1) % 3)
                << choice << " " << button;
        }
    }
}

// --- trace sound ---

class PrefsSoundTest : public SessionModelTest {
protected:
    // A recording MIDI output, installed for the test's lifetime by the scoped member below it;
    // each test fills `devices` before building the page, since the page reads the outputs when it
    // is set up.
    CRecordingMidiOut midi;
    ScopedMidiOut scopedMidi{midi};
};

// One synthesizer output is present. Each row lists what a sound choice enables: choice 1 enables
// only the MIDI options button, 3 and 4 enable the two tone trackbars, 0 and 2 enable nothing.
TEST_F(PrefsSoundTest, EachChoiceEnablesItsControls) {
    midi.devices = {{"Synth", MOD_SYNTH}};
    struct Row {
        int choice;
        bool trackbars;
        bool button;
    };
    // The page starts at choice 1 (MIDI checked, as the first check shows), so only row 1 leaves
    // the page unmodified.
    const Row rows[] = {{0, false, false}, {1, false, true}, {2, false, false}, {3, true, false}, {4, true, false}};
    CPrefsSoundDevPage page(Model());
    RunSheet({&page}, 0, [&](CPropertySheet& sheet) {
        EXPECT_TRUE(page.IsDlgButtonChecked(CPrefsSoundDevPage::IDC_MIDI));
        EXPECT_FALSE(page.GetDlgItem(CPrefsSoundDevPage::IDC_FM)->isEnabled()) << "no FM chip on NT";
        EXPECT_TRUE(page.GetDlgItem(CPrefsSoundDevPage::IDC_HARDWARE)->isHidden());
        for (const Row& row : rows) {
            // OnChoice is called directly, so every index is tried even where its radio button is
            // disabled, as the FM button is here.
            page.OnChoice(row.choice);
            EXPECT_EQ(page.GetDlgItem(CPrefsSoundDevPage::IDC_BASE_TONE)->isEnabled(), row.trackbars) << row.choice;
            EXPECT_EQ(page.GetDlgItem(CPrefsSoundDevPage::IDC_TONE_RANGE)->isEnabled(), row.trackbars) << row.choice;
            EXPECT_EQ(page.GetDlgItem(CPrefsSoundDevPage::IDC_MIDI_OPTIONS)->isEnabled(), row.button) << row.choice;
            EXPECT_EQ(page.IsModified(), row.choice != 1) << row.choice;
        }
        Click(sheet, IDOK);
    });
    // OK stores the last choice made, 4, and not the one found.
    EXPECT_EQ(Model().m_nTraceSoundOutDev, 4);
}

// With no MIDI output at all, a model set to 1 is shown as "disable sound" and that choice is what
// OK stores, 0, without any message box.
TEST_F(PrefsSoundTest, WithoutMidiOutputsDisableSoundIsCheckedWithoutAWord) {
    Model().m_nTraceSoundOutDev = 1;
    // Nothing is scripted, so any box the page opens fails the test.
    tovtest::ScriptedPrompter prompts;   // any message box fails the test
    CPrefsSoundDevPage page(Model());
    RunSheet({&page}, 0, [&](CPropertySheet& sheet) {
        EXPECT_TRUE(page.IsDlgButtonChecked(CPrefsSoundDevPage::IDC_DISABLE));
        EXPECT_FALSE(page.IsDlgButtonChecked(CPrefsSoundDevPage::IDC_MIDI));
        EXPECT_FALSE(page.GetDlgItem(CPrefsSoundDevPage::IDC_MIDI)->isEnabled());
        EXPECT_FALSE(page.GetDlgItem(CPrefsSoundDevPage::IDC_MIDI_OPTIONS)->isEnabled());
        Click(sheet, IDOK);
    });
    EXPECT_TRUE(prompts.Shown().empty());
    EXPECT_EQ(Model().m_nTraceSoundOutDev, 0);
}

// The MIDI options dialog is modeless: a second click brings the one already open to the front
// rather than opening another, and once it has closed and been deleted the page opens a new one.
TEST_F(PrefsSoundTest, MidiOptionsTwiceBringsOneDialogToTheFront) {
    midi.devices = {{"Synth", MOD_SYNTH}};
    CPrefsSoundDevPage page(Model());
    RunSheet({&page}, 0, [&](CPropertySheet& sheet) {
        tovtest::ClickButton(&page, CPrefsSoundDevPage::IDC_MIDI_OPTIONS);
        // QPointer becomes null when the dialog is deleted, which the wait further down relies on.
        QPointer<CMidiControlDialog> first = page.GetMidiDialog();
        ASSERT_TRUE(first);
        tovtest::ClickButton(&page, CPrefsSoundDevPage::IDC_MIDI_OPTIONS);
        EXPECT_EQ(page.GetMidiDialog(), first.data());
        int open = 0;
        // Counts the visible top-level MIDI dialogs across the whole application, so a second
        // dialog opened and left hidden behind the first would not be counted.
        for (QWidget* window : QApplication::topLevelWidgets())
            open += dynamic_cast<CMidiControlDialog*>(window) && window->isVisible() ? 1 : 0;
        EXPECT_EQ(open, 1);
        // Closed, it deletes itself; the page then opens a new one.
        first->OnOK();
        // Deletion is deferred through the event loop; DeferredDelete events are passed by hand,
        // because WaitUntil alone does not run them.
        EXPECT_TRUE(tovtest::WaitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return first.isNull();
        }));
        // Once its dialog is gone, the page answers null rather than keeping a pointer to the
        // deleted dialog.
        EXPECT_EQ(page.GetMidiDialog(), nullptr);
        tovtest::ClickButton(&page, CPrefsSoundDevPage::IDC_MIDI_OPTIONS);
        ASSERT_NE(page.GetMidiDialog(), nullptr);
        // Closed before the sheet ends, so no dialog outlives the page.
        page.GetMidiDialog()->OnCancel();
        Click(sheet, IDCANCEL);
    });
}

// The tone range moved to 90 is written by Apply; Cancel afterwards still brings back 40, so on
// this page an Apply does not stop Cancel from restoring the values found at setup.
TEST_F(PrefsSoundTest, CancelAfterMovingATrackbarLeavesTheSettings) {
    midi.devices = {{"Synth", MOD_SYNTH}};
    Model().m_nTraceSoundOutDev = 3;
    Model().m_nOstrandSoundRange = 40;
    Model().m_nOstrandSoundBaseTone = 60;
    CPrefsSoundDevPage page(Model());
    RunSheet({&page}, 0, [&](CPropertySheet& sheet) {
        page.GetDlgItem<QSlider>(CPrefsSoundDevPage::IDC_TONE_RANGE)->setValue(90);
        // The trackbar's text follows its value at once.
        EXPECT_EQ(page.GetDlgItemText(CPrefsSoundDevPage::IDC_TONE_RANGE_TEXT), "90");
        EXPECT_TRUE(page.IsModified());
        Click(sheet, ID_APPLY_NOW);
        EXPECT_EQ(Model().m_nOstrandSoundRange, 90);
        Click(sheet, IDCANCEL);
    });
    EXPECT_EQ(Model().m_nOstrandSoundRange, 40);
    EXPECT_EQ(Model().m_nOstrandSoundBaseTone, 60);
    EXPECT_EQ(Model().m_nTraceSoundOutDev, 3);
}

// --- encoder ---

class FakePrefsEncoder : public IPrefsEncoder {
public:
    // A scripted encoder: Open counts each call and succeeds only while `answers` is true, so a
    // test can make the device appear between two Detect clicks.
    bool IsOpen() const override { return open; }
    bool IsSerialMode() const override { return serial; }
    bool Open() override {
        ++opens;
        open = answers;
        return open;
    }
    std::string GetModelName() const override { return "Ostrand 3"; }
    std::string GetSerialNumber() const override { return "SN-0042"; }
    std::string GetPortName() const override { return "USB1"; }
    bool GetBatteryVolts(float* v) override {
        ++reads;
        *v = volts;
        return true;
    }
    float GetBatteryPercent() override { return percent; }

    bool open = true;
    bool serial = false;
    bool answers = true;
    float volts = 7.25f;
    float percent = 81.5f;
    int reads = 0;
    int opens = 0;
};

// The manual clock is installed for the test's lifetime, so the page's two-second battery interval
// is measured against time the test advances.
class PrefsEncoderTest : public SessionModelTest {
protected:
    ManualClock clock;
    ScopedClock scopedClock{clock};
    FakePrefsEncoder encoder;
};

// The labels exist before the sheet shows the page; findChildren lists them in the order they were
// created.
TEST_F(PrefsEncoderTest, ShowsTheDeviceAndRefreshesTheBatteryEveryTwoSeconds) {
    CPrefsOstrandPage page(&encoder);
    std::vector<std::string> labels;
    for (const QLabel* label : page.findChildren<QLabel*>())
        labels.push_back(label->text().toStdString());
    EXPECT_EQ(labels, (std::vector<std::string>{"Detected model:", "Serial Number:", "Battery volts:",
                                                "Battery percent:", "Port:"}));
    // Setup reads the model name, serial number and port once and the battery values in their own
    // formats: volts with two decimals, the percent as stored.
    RunSheet({&page}, 0, [&](CPropertySheet& sheet) {
        EXPECT_EQ(page.GetDlgItemText(CPrefsOstrandPage::IDC_MODEL), "Ostrand 3");
        EXPECT_EQ(page.GetDlgItemText(CPrefsOstrandPage::IDC_SERIAL), "SN-0042");
        EXPECT_EQ(page.GetDlgItemText(CPrefsOstrandPage::IDC_PORT), "USB1");
        EXPECT_EQ(page.GetDlgItemText(CPrefsOstrandPage::IDC_VOLTS), "7.25");
        EXPECT_EQ(page.GetDlgItemText(CPrefsOstrandPage::IDC_PERCENT), "81.5");
        EXPECT_TRUE(page.GetDlgItem(CPrefsOstrandPage::IDC_DETECT)->isHidden());
        EXPECT_TRUE(page.IsTimerRunning());
        const int reads = encoder.reads;
        encoder.volts = 6.5f;
        // 1999 ms after the last read is not yet two seconds, so a direct OnTimer call reads
        // nothing.
        clock.Advance(1999);
        page.OnTimer();
        EXPECT_EQ(encoder.reads, reads);
        // The page's own timer sees the two seconds pass.
        clock.Advance(1);
        ASSERT_TRUE(tovtest::WaitUntil([&] { return encoder.reads != reads; }));
        // Exactly one read, so a timer tick and a due read give one read, not two.
        EXPECT_EQ(encoder.reads, reads + 1);
        // The new 6.5 is shown with two decimals, like the 7.25 before it.
        EXPECT_EQ(page.GetDlgItemText(CPrefsOstrandPage::IDC_VOLTS), "6.50");
        // A reading of 0 or below is no reading.
        for (float reading : {0.0f, -1.0f}) {
            encoder.volts = reading;
            clock.Advance(2000);
            page.OnTimer();
            EXPECT_EQ(page.GetDlgItemText(CPrefsOstrandPage::IDC_VOLTS), "???");
            EXPECT_EQ(page.GetDlgItemText(CPrefsOstrandPage::IDC_PERCENT), "???");
        }
        Click(sheet, IDOK);
    });
    // OK stops the refresh timer, so no read can hit the device after the sheet has closed.
    EXPECT_FALSE(page.IsTimerRunning());
}

// OK on the clinic, graphs and encoder pages: what each page's OK does, through the
// sheet's OK button.
TEST_F(PrefsEncoderTest, OkOnTheClinicGraphsAndEncoderPagesTakesTheirChanges) {
    // One observer for all three cases; the graphs case clears it after its edit, so its check
    // sees only what OK itself announced.
    apptest::RecordingObserver observer;
    Model().AttachObserver(&observer);
    Model().m_ClinicInfo.m_strClinicName = "Old Clinic";
    Model().m_HistoryTraceSettings.m_nTraceWidthArch = 2;
    // Each case builds its own page, edits it in an open sheet, and checks the model after OK.
    struct Case {
        const char* name;
        std::function<std::unique_ptr<CPropertyPage>()> make;
        std::function<void(CPropertyPage&)> edit;
        std::function<void(CPropertyPage&)> check;   // after OK
    };
    const Case cases[] = {
        {"clinic", [this] { return std::make_unique<CPrefsClinicPage>(Model()); },
         [](CPropertyPage& page) { page.SetDlgItemText(3044, "New Clinic"); },
         [this](CPropertyPage&) { EXPECT_EQ(Model().m_ClinicInfo.m_strClinicName, "New Clinic"); }},
        {"graphs", [this] { return std::make_unique<CPrefsTraceOptions2Page>(Model()); },
         [&observer](CPropertyPage& page) {
             // The edit already announces a redraw (one notice, as in the width test); clearing
             // the record afterwards makes the check depend on OK alone.
             page.SetDlgItemText(3130, "7");
             observer.seen.clear();
         },
         [this, &observer](CPropertyPage&) {
             EXPECT_EQ(Model().m_HistoryTraceSettings.m_nTraceWidthArch, 7);
             // The graph page's OK announces the display settings once more, even though the edit
             // had written the width already.
             EXPECT_FALSE(observer.seen.empty()) << "OK tells the graphs";
         }},
        {"encoder", [this] { return std::make_unique<CPrefsOstrandPage>(&encoder); },
         [](CPropertyPage& page) { EXPECT_TRUE(static_cast<CPrefsOstrandPage&>(page).IsTimerRunning()); },
         [](CPropertyPage& page) { EXPECT_FALSE(static_cast<CPrefsOstrandPage&>(page).IsTimerRunning()); }},
    };
    // Each page is destroyed at the end of its iteration, after its check, so the check still sees
    // the page the sheet used.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CPropertyPage> page = c.make();
        const int result = RunSheet({page.get()}, 0, [&](CPropertySheet& sheet) {
            c.edit(*page);
            Click(sheet, IDOK);
        });
        EXPECT_EQ(result, IDOK);
        c.check(*page);
    }
    Model().DetachObserver(&observer);
}

// In serial mode the percent field and its label are hidden, while the volts are still read and
// shown.
TEST_F(PrefsEncoderTest, InSerialModeThePercentIsHidden) {
    encoder.serial = true;
    CPrefsOstrandPage page(&encoder);
    RunSheet({&page}, 0, [&](CPropertySheet& sheet) {
        EXPECT_TRUE(page.GetDlgItem(CPrefsOstrandPage::IDC_PERCENT)->isHidden());
        EXPECT_TRUE(page.GetDlgItem(CPrefsOstrandPage::IDC_PERCENT_LABEL)->isHidden());
        EXPECT_EQ(page.GetDlgItemText(CPrefsOstrandPage::IDC_VOLTS), "7.25");
        Click(sheet, IDCANCEL);
    });
    // Cancel stops the refresh timer just as OK does.
    EXPECT_FALSE(page.IsTimerRunning());
}

TEST_F(PrefsEncoderTest, WithoutAnEncoderDetectFillsTheFieldsOnceItAnswers) {
    encoder.open = false;
    encoder.answers = false;
    CPrefsOstrandPage page(&encoder);
    RunSheet({&page}, 0, [&](CPropertySheet& sheet) {
        EXPECT_EQ(page.GetDlgItemText(CPrefsOstrandPage::IDC_MODEL), "No Ostrand detected.");
        EXPECT_EQ(page.GetDlgItemText(CPrefsOstrandPage::IDC_SERIAL), "???");
        EXPECT_EQ(page.GetDlgItemText(CPrefsOstrandPage::IDC_PORT), "???");
        EXPECT_EQ(page.GetDlgItemText(CPrefsOstrandPage::IDC_VOLTS), "???");
        EXPECT_FALSE(page.GetDlgItem(CPrefsOstrandPage::IDC_DETECT)->isHidden());
        tovtest::ClickButton(&page, CPrefsOstrandPage::IDC_DETECT);
        // A failed Detect leaves the not-detected text and keeps the button shown.
        EXPECT_EQ(page.GetDlgItemText(CPrefsOstrandPage::IDC_MODEL), "No Ostrand detected.");
        encoder.answers = true;
        tovtest::ClickButton(&page, CPrefsOstrandPage::IDC_DETECT);
        // Two opens, one per Detect click, so setting up the page does not try to open a closed
        // device.
        EXPECT_EQ(encoder.opens, 2);
        EXPECT_EQ(page.GetDlgItemText(CPrefsOstrandPage::IDC_MODEL), "Ostrand 3");
        EXPECT_EQ(page.GetDlgItemText(CPrefsOstrandPage::IDC_SERIAL), "SN-0042");
        EXPECT_EQ(page.GetDlgItemText(CPrefsOstrandPage::IDC_PORT), "USB1");
        EXPECT_EQ(page.GetDlgItemText(CPrefsOstrandPage::IDC_VOLTS), "7.25");
        // Once detected, the button is hidden, so there is nothing more to detect.
        EXPECT_TRUE(page.GetDlgItem(CPrefsOstrandPage::IDC_DETECT)->isHidden());
        Click(sheet, IDOK);
    });
}

// A null device pointer is shown the same way as a device that does not answer, and OK still
// closes the sheet normally.
TEST_F(PrefsEncoderTest, WithoutAnEncoderDeviceObjectNothingIsDetected) {
    CPrefsOstrandPage page(nullptr);
    RunSheet({&page}, 0, [&](CPropertySheet& sheet) {
        EXPECT_EQ(page.GetDlgItemText(CPrefsOstrandPage::IDC_MODEL), "No Ostrand detected.");
        EXPECT_EQ(page.GetDlgItemText(CPrefsOstrandPage::IDC_VOLTS), "???");
        Click(sheet, IDOK);
    });
}

// --- the list pages -------------------------------------------------------------------------------

}  // namespace

// Lets googletest print a CListChange readably when two change lists differ. It is defined outside
// the anonymous namespace so that lookup by argument type finds it next to CListChange. The table
// is indexed by the numeric kind.
void PrintTo(const CListChange& change, std::ostream* os) {
    static const char* const kKinds[] = {"delete", "rename", "move", "insert"};
    *os << kKinds[change.kind] << " " << change.id << " '" << change.name << "' at " << change.order;
}

namespace {

using apptest::SaveSessionTest;

using apptest::TypeInPlace;

// Opens the in-place editor on the row and types as the user would; ASSERT only returns from this
// helper, so the calling test goes on even when the edit could not open.
void Rename(CPrefsOrderedListbox& list, int row, const std::string& text) {
    ASSERT_TRUE(list.EditItem(row));
    TypeInPlace(list, text);
}

// Selecting first and then deleting is the list's own route, which may refuse with a message box,
// as the tests that script one show.
void Delete(CPrefsOrderedListbox& list, int row) {
    list.SetCurSel(row);
    list.DeleteItem();
}

// Reads what the list box shows, not the model, so it sees rows the page has not yet stored.
std::vector<std::string> RowTexts(const CListBoxEditor& list) {
    std::vector<std::string> texts;
    for (int i = 0; i < list.GetCount(); ++i)
        texts.push_back(list.GetItemText(i));
    return texts;
}

// Works on any of the model's lists whose entries carry m_DisplayName, in the list's order.
template <class List>
std::vector<std::string> Names(const List& list) {
    std::vector<std::string> names;
    for (const auto* entry : list)
        names.push_back(entry->m_DisplayName);
    return names;
}

// A session database of the test's own: to the rows the base fixture stores it adds hold trays 3
// (Standard, built in) and 4 (Own) and four filters, Light, Dark, Heat and Cold, at positions 0 to
// 3.
class PrefsListPagesTest : public SaveSessionTest {
protected:
    void SetUp() override {
        SaveSessionTest::SetUp();
        OpenModel("INSERT INTO tblHoldTrays (TrayID, DisplayName, DisplayOrder, IsBuiltIn) VALUES "
                  "(3, 'Standard', 2, 1), (4, 'Own', 3, 0);"
                  "INSERT INTO tblMitigatingFilters (FilterID, DisplayName, DisplayOrder) VALUES "
                  "(1, 'Light', 0), (2, 'Dark', 1), (3, 'Heat', 2), (4, 'Cold', 3);");
        StoreDosages();
    }
    // Resets dosages to ids 1 to 3 at positions 0 to 2 and reloads the model's list, so each case
    // starts from the same three rows whatever the last one stored.
    void StoreDosages() {
        Exec("DELETE FROM tblDosages; INSERT INTO tblDosages (DosageId, DisplayName, DisplayOrder) VALUES "
             "(1, 'daily', 0), (2, 'weekly', 1), (3, 'monthly', 2);");
        Model().m_pDosageList->LoadList(&Model());
    }
    // name:order of every row of the table, by order and then name.
    std::string Stored(const std::string& table) const {
        // For example "daily:0, weekly:1, monthly:2"; the name as second sort key fixes the order
        // when two rows share a position.
        return Scalar("SELECT group_concat(DisplayName || ':' || DisplayOrder, ', ') FROM (SELECT DisplayName, "
                      "DisplayOrder FROM " + table + " ORDER BY DisplayOrder, DisplayName)");
    }
};

// Each case edits the three dosages, checks the pending changes the page has collected, then OK:
// the model's list and the table must both hold `stored` in order, and one notice is announced.
TEST_F(PrefsListPagesTest, TheDosagePageWritesDeletionsThenRenamesMovesAndInserts) {
    using C = CListChange;
    // The width counts characters, not bytes: 48 plus two characters of two bytes each.
    const std::string cut = std::string(48, 'x') + "\xC3\xA4\xC3\xB6";   // 50 characters, 52 bytes
    struct Case {
        const char* what;
        std::function<void(CPrefsDosagePage&, CPrefsOrderedListbox&)> edit;
        std::vector<CListChange> changes;
        std::vector<std::string> stored;
    };
    // Moves carry the new position; an insert carries id 0 until it is stored. A rename of weekly
    // (id 2) is one change at row 1. Moving daily down gives two moves, weekly to 0 and daily to
    // 1. Deleting daily gives the delete first, then weekly and monthly moving up to 0 and 1.
    const std::vector<Case> cases = {
        {"rename", [](auto&, auto& list) { Rename(list, 1, "twice weekly"); },
         {{C::Rename, 2, "twice weekly", 1}}, {"daily", "twice weekly", "monthly"}},
        {"move", [](auto&, auto& list) { list.SetCurSel(0); list.MoveItemDown(); },
         {{C::Move, 2, "weekly", 0}, {C::Move, 1, "daily", 1}}, {"weekly", "daily", "monthly"}},
        {"delete", [](auto&, auto& list) { Delete(list, 0); },
         {{C::Delete, 1, {}, 0}, {C::Move, 2, "weekly", 0}, {C::Move, 3, "monthly", 1}}, {"weekly", "monthly"}},
        {"insert left as it is", [](auto& page, auto& list) { list.SetCurSel(1); page.OnInsert(); TypeInPlace(list, "new dosage"); },
         {{C::Insert, 0, "new dosage", 1}, {C::Move, 2, "weekly", 2}, {C::Move, 3, "monthly", 3}},
         {"daily", "new dosage", "weekly", "monthly"}},
        {"insert emptied", [](auto& page, auto& list) { list.SetCurSel(2); page.OnInsert(); TypeInPlace(list, ""); },
         {{C::Move, 3, "monthly", 3}}, {"daily", "weekly", "monthly"}},
        {"apostrophe and width",
         [&](auto&, auto& list) {
             // The apostrophe has to pass through to the stored name unchanged.
             Rename(list, 2, "O'Neil");
             // The editor stops at the width, and says so.
             tovtest::ScriptedPrompter prompts;
             prompts.ExpectMessageBox(IDOK, "A dosage name keeps at most 50 characters");
             // Typing goes one character past the width plus two more, so the editor cuts back to
             // the 50 characters of `cut` and shows the width message once.
             Rename(list, 0, cut + "\xC3\xBC" "yy");
             // The box comes through the event loop after the edit ends, so the test waits until
             // the scripted answer has been used.
             EXPECT_TRUE(tovtest::WaitUntil([&] { return prompts.Pending() == 0; }));
         },
         {{C::Rename, 1, cut, 0}, {C::Rename, 3, "O'Neil", 2}}, {cut, "weekly", "O'Neil"}},
        {"new row at the end", [](auto&, auto& list) { list.EditNewItem(); TypeInPlace(list, "hourly"); },
         {{C::Insert, 0, "hourly", 3}}, {"daily", "weekly", "monthly", "hourly"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StoreDosages();
        apptest::RecordingObserver observer;
        Model().AttachObserver(&observer);
        CPrefsDosagePage page(Model());
        RunSheet({&page}, 0, [&](CPropertySheet& sheet) {
            EXPECT_EQ(RowTexts(*page.GetListBox()), (std::vector<std::string>{"daily", "weekly", "monthly"}));
            c.edit(page, *page.GetListBox());
            EXPECT_EQ(page.GetPendingChanges(), c.changes);
            Click(sheet, IDOK);
        });
        // The model's list follows OK without being reloaded by the test.
        EXPECT_EQ(Names(*Model().m_pDosageList), c.stored);
        EXPECT_EQ(Scalar("SELECT group_concat(DisplayName, '|') FROM (SELECT DisplayName FROM tblDosages "
                         "ORDER BY DisplayOrder)"),
                  [&] {
                      std::string joined;
                      for (const std::string& name : c.stored)
                          joined += (joined.empty() ? "" : "|") + name;
                      return joined;
                  }());
        // Exactly one notice per OK, whatever the kind and the number of changes.
        EXPECT_EQ(observer.seen, std::vector<std::string>{"0x2059"});
        Model().DetachObserver(&observer);
    }
}

// The in-place editor of every list stops at the width of the names' column, as
// the file's own CHECK holds it: a key past it is refused with the beep, a longer
// paste is cut to fit with one box, and OK stores what the list showed.
TEST_F(PrefsListPagesTest, EachListsNamesStopAtTheirColumnsWidthAndAreStoredAsTheListShowsThem) {
    // One potency, so every table has a row 0 to edit.
    Exec("INSERT INTO tblPotencies (PotencyID, DisplayName, DisplayOrder) VALUES (1, 'C30', 0);");
    Model().m_pPotencyList->LoadList(&Model());
    struct Case {
        const char* what;
        const char* table;
        const char* key;
        std::function<std::unique_ptr<CPrefsOrderedListPage>()> page;
        int row;
        long id;
    };
    // The hold-tray case edits row 3, Own (id 4), because row 2 is the built-in Standard tray,
    // which refuses a rename.
    const Case cases[] = {
        {"A dosage name", "tblDosages", "DosageId", [this] { return std::make_unique<CPrefsDosagePage>(Model()); }, 0, 1},
        {"A potency name", "tblPotencies", "PotencyID",
         [this] { return std::make_unique<CPrefsPotencyPage>(Model()); }, 0, 1},
        {"A filter name", "tblMitigatingFilters", "FilterID",
         [this] { return std::make_unique<CPrefsFiltersPage>(Model()); }, 0, 1},
        {"A hold tray name", "tblHoldTrays", "TrayID", [this] { return std::make_unique<CPrefsHoldTraysPage>(Model()); },
         3, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        // The width is read from the table's stored definition in the file, so the list and the
        // file are held to the same width.
        const std::size_t width = tovtest::StoredWidth(DbPath(), c.table, "DisplayName");
        ASSERT_EQ(width, 50u);
        const std::unique_ptr<CPrefsOrderedListPage> page = c.page();
        QString shown;
        RunSheet({page.get()}, 0, [&](CPropertySheet& sheet) {
            CPrefsOrderedListbox& list = *page->GetListBox();
            ASSERT_TRUE(list.EditItem(c.row));
            QLineEdit* editor = apptest::OpenInPlaceEditor(list);
            ASSERT_NE(editor, nullptr);
            // Types and pastes past the width; `c.what` starts the width message that the helper
            // expects.
            tovtest::TypeAndPastePastTheWidth(editor, width, c.what);
            tovtest::KeyClick(editor, Qt::Key_Return);
            ASSERT_TRUE(tovtest::PassPostedEvents());   // the delegate commits through the event loop
            shown = QString::fromStdString(list.GetItemText(c.row));
            Click(sheet, IDOK);
        });
        // The list shows exactly `width` letters, and the check below it finds the same text
        // stored.
        EXPECT_EQ(shown, tovtest::Letters(width));
        EXPECT_EQ(Scalar(std::string("SELECT DisplayName FROM ") + c.table + " WHERE " + c.key + " = " +
                         std::to_string(c.id)),
                  shown.toStdString());
    }
}

// A dosage or potency that stored traces or tray items were tested with is not
// deleted: the page says so in words when it is deleted in the list, and the row
// stays; one another program made such since is refused at OK the same way, and
// the list shows it again. Others go. No row is left naming one that is gone.
TEST_F(PrefsListPagesTest, ADosageOrPotencyStoredRowsNameIsRefusedInWordsAndStays) {
    // One stored trace names dosage 2 (weekly) and one stored tray item names potency 1 (C30); the
    // other references are 0, which the orphan check treats as no reference.
    Exec("INSERT INTO tblPotencies (PotencyID, DisplayName, DisplayOrder) VALUES (1, 'C30', 0), (2, 'D6', 1);"
         "INSERT INTO tblSessions (SessionID, PatientID, Date) VALUES (90, 0, 40000.0);"
         "INSERT INTO tblTraces (SessionID, ItemID, DosageID, PotencyID) VALUES (90, 7, 2, 0);"
         "INSERT INTO tblTrayItems (TrayID, ItemName, ItemID, SessionID, PotencyID, DosageID) "
         "VALUES (3, 'Arnica', 7, 90, 1, 0);");
    Model().m_pPotencyList->LoadList(&Model());
    // The data starts without orphans, so any orphan found at the end comes from the deletes.
    ASSERT_EQ(tovtest::RowsWithoutParent(DbPath(), ReferenceDatabase::Session), "");
    {
        CPrefsDosagePage page(Model());
        tovtest::ScriptedPrompter prompts;
        RunSheet({&page}, 0, [&](CPropertySheet& sheet) {
            // Scripted before the delete, because the refusal comes up during the delete itself.
            prompts.ExpectMessageBox(IDOK, "The dosage 'weekly' cannot be deleted: 1 stored trace was tested with it.");
            Delete(*page.GetListBox(), 1);
            // After the refusal the row is still shown.
            EXPECT_EQ(RowTexts(*page.GetListBox()), (std::vector<std::string>{"daily", "weekly", "monthly"}));
            // Daily is named by nothing, so it goes; on OK the remaining dosages are numbered from
            // 0 again.
            Delete(*page.GetListBox(), 0);
            Click(sheet, IDOK);
        });
        EXPECT_EQ(prompts.Pending(), 0u);
        EXPECT_EQ(Stored("tblDosages"), "weekly:0, monthly:1");
    }
    {
        CPrefsPotencyPage page(Model());
        tovtest::ScriptedPrompter prompts;
        RunSheet({&page}, 0, [&](CPropertySheet& sheet) {
            prompts.ExpectMessageBox(IDOK, "The potency 'C30' cannot be deleted: 1 stored tray item was tested with it.");
            Delete(*page.GetListBox(), 0);
            // After C30's refusal D6 is at row 1, and nothing names it yet, so the list lets it
            // go.
            Delete(*page.GetListBox(), 1);   // D6, which nothing names yet
            // Two traces naming D6 are written behind the page's back; OK checks again and refuses
            // with the count in the plural.
            Exec("INSERT INTO tblTraces (SessionID, ItemID, DosageID, PotencyID) VALUES (90, 8, 0, 2), (90, 9, 0, 2);");
            prompts.ExpectMessageBox(IDOK, "The potency 'D6' cannot be deleted: 2 stored traces were tested with it.");
            Click(sheet, IDOK);
        });
        EXPECT_EQ(prompts.Pending(), 0u);
        EXPECT_EQ(Scalar("SELECT group_concat(DisplayName) FROM tblPotencies ORDER BY PotencyID"), "C30,D6");
        // Both potencies remain, in the table and in the model's list.
        EXPECT_EQ(Names(*Model().m_pPotencyList), (std::vector<std::string>{"C30", "D6"}));
    }
    EXPECT_EQ(tovtest::RowsWithoutParent(DbPath(), ReferenceDatabase::Session), "");
}

// A filter, dosage or potency that the session in progress names - a trace or a
// tray item, not saved - is not deleted on any road: the Delete key and the Delete
// button of its list say why in words at once, and a delete chosen before the
// session came to name it is refused at OK in the same words. The row stays in the
// file and in the session's list, and the save after it leaves no row naming a
// parent that is gone.
TEST_F(PrefsListPagesTest, AFilterDosageOrPotencyTheSessionInProgressNamesIsRefusedInWordsOnEveryRoad) {
    // Each case on the lists as the fixture made them, and potencies C30 and D6.
    const auto storeRows = [&] {
        // Puts filters, potencies and dosages back, each at id 2 in row 1, and reloads the model's
        // lists, because a case may have changed them.
        Exec("DELETE FROM tblMitigatingFilters; INSERT INTO tblMitigatingFilters (FilterID, DisplayName, DisplayOrder) "
             "VALUES (1, 'Light', 0), (2, 'Dark', 1), (3, 'Heat', 2), (4, 'Cold', 3);"
             "DELETE FROM tblPotencies; INSERT INTO tblPotencies (PotencyID, DisplayName, DisplayOrder) VALUES "
             "(1, 'C30', 0), (2, 'D6', 1);");
        Model().ReloadFilterList();
        Model().m_pPotencyList->LoadList(&Model());
        StoreDosages();
    };
    // Row 1 of each list, id 2.
    struct Kind {
        const char* noun;
        const char* name;
        std::string stored;   // answers 1 while the row is there
        std::function<std::unique_ptr<CPrefsOrderedListPage>()> page;
        // Member pointers to the trace's and tray item's field of the same kind, so one holder can
        // make either reference 2.
        long CMeasurementTrace::*onTrace;
        long CHoldTrayItem::*onItem;
    };
    const Kind kinds[] = {
        {"filter", "Dark", "SELECT count(*) FROM tblMitigatingFilters WHERE FilterID = 2",
         [&] { return std::make_unique<CPrefsFiltersPage>(Model()); }, &CMeasurementTrace::m_FilterID,
         &CHoldTrayItem::m_FilterID},
        {"dosage", "weekly", "SELECT count(*) FROM tblDosages WHERE DosageId = 2",
         [&] { return std::make_unique<CPrefsDosagePage>(Model()); }, &CMeasurementTrace::m_DosageID,
         &CHoldTrayItem::m_DosageID},
        {"potency", "D6", "SELECT count(*) FROM tblPotencies WHERE PotencyID = 2",
         [&] { return std::make_unique<CPrefsPotencyPage>(Model()); }, &CMeasurementTrace::m_PotencyID,
         &CHoldTrayItem::m_PotencyID},
    };
    struct Holder {
        const char* what;
        std::function<void(const Kind&)> hold;   // the session in progress comes to name row 2
        const char* said;
    };
    const Holder holders[] = {
        {"a trace", [&](const Kind& k) { AddFullTrace("Zinc", "LI 4", 100)->*(k.onTrace) = 2; },
         "1 trace of the session in progress was tested with it."},
        {"a tray item",
         [&](const Kind& k) {
             // An item is put in tray 1 and its field of the kind is set to 2, so the session in
             // progress names row 2 only through that tray item.
             PutInTray(1, {"Apple"});
             Model().m_pHoldTrayList->GetItemFromId(1)->m_Items.GetHead()->*(k.onItem) = 2;
         },
         "1 hold tray item of the session in progress was tested with it."},
    };
    // The list's toolbar buttons are found by their tooltip, because the delete button has no id
    // of its own.
    const auto deleteButton = [](CPrefsOrderedListbox& list) {
        for (QToolButton* button : list.findChildren<QToolButton*>())
            if (button->toolTip() == "Delete")
                return button;
        return static_cast<QToolButton*>(nullptr);
    };
    struct Road {
        const char* what;
        bool heldFirst;   // the session names the row before the delete is chosen
        std::function<void(CPrefsOrderedListbox&)> choose;
    };
    // The key and the button are refused at once and the row never leaves the list; on the OK road
    // the delete is chosen while nothing names the row, and OK has to catch what the session came
    // to name since.
    const Road roads[] = {
        {"the Delete key", true,
         [](CPrefsOrderedListbox& list) {
             list.SetCurSel(1);
             tovtest::KeyClick(list.GetListBox(), Qt::Key_Delete);
         }},
        {"the Delete button", true,
         [&](CPrefsOrderedListbox& list) {
             list.SetCurSel(1);
             QToolButton* button = deleteButton(list);
             ASSERT_NE(button, nullptr);
             button->click();
         }},
        {"OK, named since the delete was chosen", false, [](CPrefsOrderedListbox& list) { Delete(list, 1); }},
    };
    // 3 kinds × 2 holders × 3 roads gives 18 cases, each starting from a session that names
    // nothing and a file without traces, tray items or sessions.
    for (const Kind& kind : kinds)
        for (const Holder& holder : holders)
            for (const Road& road : roads) {
                SCOPED_TRACE(std::string(kind.noun) + ", " + holder.what + ", " + road.what);
                // A session in progress that names nothing, and no stored one.
                Model().DeleteAllTraces();
                for (CHoldTray* tray : *Model().m_pHoldTrayList)
                    tray->m_Items.ClearList();
                Exec("DELETE FROM tblTraces; DELETE FROM tblTrayItems; DELETE FROM tblSessions;");
                storeRows();
                const std::unique_ptr<CPrefsOrderedListPage> page = kind.page();
                tovtest::ScriptedPrompter prompts;
                // Exactly one box in each case, scripted with the full words that the count below
                // checks.
                prompts.ExpectMessageBox(IDOK, std::string("The ") + kind.noun + " '" + kind.name +
                                                   "' cannot be deleted: " + holder.said);
                if (road.heldFirst)
                    holder.hold(kind);
                std::vector<std::string> before;
                RunSheet({page.get()}, 0, [&](CPropertySheet& sheet) {
                    CPrefsOrderedListbox& list = *page->GetListBox();
                    before = RowTexts(list);
                    road.choose(list);
                    if (road.heldFirst)
                        EXPECT_EQ(RowTexts(list), before) << "the row stays in the list";
                    else
                        holder.hold(kind);
                    Click(sheet, IDOK);
                });
                EXPECT_EQ(prompts.Pending(), 0u);
                EXPECT_EQ(prompts.Shown().size(), 1u);
                // The row is still in the file.
                EXPECT_EQ(Scalar(kind.stored), "1");
                EXPECT_EQ(RowTexts(*page->GetListBox()), before) << "the page shows the row again";
                // Marked modified so that SaveSession really stores; the save's dialog is answered
                // with OK.
                Model().SetModifiedFlag();
                tovtest::WhenModal([](QWidget* dialog) { tovtest::ClickButton(dialog, IDOK); });
                EXPECT_EQ(Model().SaveSession(), 1);
                // Saving the session that names the row leaves no orphan, since the row still
                // exists.
                EXPECT_EQ(tovtest::RowsWithoutParent(DbPath(), ReferenceDatabase::Session), "");
            }
}

// Rename, delete and insert together, then Cancel: neither the table nor the model's list changes,
// although the page counted itself changed.
TEST_F(PrefsListPagesTest, CancelOnTheDosagePageLeavesTheTableAndTheList) {
    const std::string before = Stored("tblDosages");
    CPrefsDosagePage page(Model());
    RunSheet({&page}, 0, [&](CPropertySheet& sheet) {
        Rename(*page.GetListBox(), 0, "hourly");
        Delete(*page.GetListBox(), 2);
        page.OnInsert();
        TypeInPlace(*page.GetListBox(), "yearly");
        EXPECT_TRUE(page.IsChanged());
        Click(sheet, IDCANCEL);
    });
    EXPECT_EQ(Stored("tblDosages"), before);
    EXPECT_EQ(Names(*Model().m_pDosageList), (std::vector<std::string>{"daily", "weekly", "monthly"}));
}

// Starting with no potencies, so the single-item window's potency menu is empty. Two inserts and
// an Apply store the rows; the menu then follows the notice.
TEST_F(PrefsListPagesTest, ApplyOnThePotencyPageAnnouncesTheListAndTheSingleItemMenuFollows) {
    Exec("DELETE FROM tblPotencies;");
    Model().m_pPotencyList->LoadList(&Model());
    CItemDisplayModel items;
    QPointer<CSingleItemTestFrame> window = CSingleItemTestFrame::Open(items, Model(), nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->GetPotencyMenu()->actions().isEmpty());
    apptest::RecordingObserver observer;
    Model().AttachObserver(&observer);
    CPrefsPotencyPage page(Model());
    RunSheet({&page}, 0, [&](CPropertySheet& sheet) {
        page.OnInsert();
        TypeInPlace(*page.GetListBox(), "D6");
        page.OnInsert();
        TypeInPlace(*page.GetListBox(), "new potency");
        Click(sheet, ID_APPLY_NOW);
        EXPECT_FALSE(sheet.GetButton(IDCANCEL)->isEnabled()) << "Cancel became Close";
        // The second insert stands above the first.
        EXPECT_EQ(RowTexts(*page.GetListBox()), (std::vector<std::string>{"new potency", "D6"}));
        // After Apply the rows carry the ids of the stored rows, no longer 0.
        EXPECT_NE(page.GetListBox()->GetItemData(0), 0) << "the rows stand for the stored entries";
        Click(sheet, IDOK);
    });
    // One notice in all: the OK after Apply finds nothing new to store and announces nothing more.
    EXPECT_EQ(observer.seen, std::vector<std::string>{"0x2058"});
    Model().DetachObserver(&observer);
    std::vector<std::string> menu;
    for (const QAction* action : window->GetPotencyMenu()->actions())
        menu.push_back(action->text().toStdString());
    EXPECT_EQ(menu, (std::vector<std::string>{"new potency", "D6"}));
    // The window is owned by nothing else here, so the test deletes it.
    delete window.data();
}

// The fixture stores one tester. Add and Edit go through the name dialog, scripted before each
// click because the click opens it modally.
TEST_F(PrefsListPagesTest, TheTesterPageAddsAndRenamesThroughTheNameDialog) {
    CPrefsTestersPage page(Model());
    RunSheet({&page}, 0, [&](CPropertySheet& sheet) {
        EXPECT_EQ(page.GetTesterCount(), 1);
        EXPECT_EQ(page.GetList()->currentRow(), 0);
        // There is no delete on this page; its button stays hidden.
        EXPECT_FALSE(page.GetDlgItem(CPrefsTestersPage::IDC_DELETE)->isVisible());
        tovtest::WhenModal([](QWidget* dialog) {
            SetDlgItemText(dialog, CTesterNameDlg::IDC_FIRST_NAME, "Max");
            SetDlgItemText(dialog, CTesterNameDlg::IDC_LAST_NAME, "Roe");
            tovtest::ClickButton(dialog, IDOK);
        });
        tovtest::ClickButton(&page, CPrefsTestersPage::IDC_ADD);
        ASSERT_EQ(page.GetList()->count(), 2);
        // The list is sorted by name, so row 0 holds the fixture's tester, not the one just added.
        page.GetList()->setCurrentRow(0);   // sorted: Eva Zeller, Max Roe
        ASSERT_EQ(page.GetList()->currentItem()->text(), "Eva Zeller");
        tovtest::WhenModal([](QWidget* dialog) {
            EXPECT_EQ(GetDlgItemText(dialog, CTesterNameDlg::IDC_FIRST_NAME), "Eva");
            EXPECT_EQ(GetDlgItemText(dialog, CTesterNameDlg::IDC_LAST_NAME), "Zeller");
            SetDlgItemText(dialog, CTesterNameDlg::IDC_FIRST_NAME, "Nina");
            tovtest::ClickButton(dialog, IDOK);
        });
        tovtest::ClickButton(&page, CPrefsTestersPage::IDC_EDIT);
        EXPECT_EQ(page.GetList()->currentItem()->text(), "Nina Zeller");
        // The edit keeps the tester's id, 1, in the row.
        EXPECT_EQ(page.GetList()->currentItem()->data(Qt::UserRole).toLongLong(), 1);
        Click(sheet, IDCANCEL);
    });
    // The add and the edit are in the file despite Cancel: this page writes each dialog's result
    // straight away.
    EXPECT_EQ(Scalar("SELECT group_concat(FirstName || ' ' || LastName, ', ') FROM "
                     "(SELECT * FROM tblTesters ORDER BY TesterID)"),
              "Nina Zeller, Max Roe");
    // Cancel reads the model's list again, so it holds both testers.
    EXPECT_EQ(Model().m_pTesterList->GetCount(), 2) << "the list read again on Cancel";
}

// OK on the tester page reads the testers again from the database: one added
// through the page and one another program stored meanwhile.
TEST_F(PrefsListPagesTest, OkOnTheTesterPageReadsTheTestersAgain) {
    // A tester is added through the page and another is written directly into the file meanwhile;
    // OK has to read all three.
    CPrefsTestersPage page(Model());
    const int result = RunSheet({&page}, 0, [&](CPropertySheet& sheet) {
        tovtest::WhenModal([](QWidget* dialog) {
            SetDlgItemText(dialog, CTesterNameDlg::IDC_FIRST_NAME, "Max");
            SetDlgItemText(dialog, CTesterNameDlg::IDC_LAST_NAME, "Roe");
            tovtest::ClickButton(dialog, IDOK);
        });
        tovtest::ClickButton(&page, CPrefsTestersPage::IDC_ADD);
        Exec("INSERT INTO tblTesters (FirstName, LastName) VALUES ('Ada', 'Lind');");
        // During editing the model's list holds only the fixture's tester and the one added
        // through the page, not the one written behind its back.
        EXPECT_EQ(Model().m_pTesterList->GetCount(), 2);
        Click(sheet, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    std::vector<std::string> names;
    for (POSITION pos = Model().m_pTesterList->GetHeadPosition(); pos;) {
        const CTester* tester = Model().m_pTesterList->GetNext(pos);
        names.push_back(tester->m_FirstName + " " + tester->m_LastName);
    }
    // Sorted, because the order of the model's list is not what is tested here.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Ada Lind", "Eva Zeller", "Max Roe"}));
}

// Hold trays: the built-in Standard refuses both delete and rename; deleting Own, which holds an
// item, asks and is answered Yes. The new positions are stored 0 to 3, and the undo history goes
// with the deleted tray.
TEST_F(PrefsListPagesTest, TheHoldTrayPageKeepsStandardTraysAndStoresEveryPosition) {
    // An undoable step, which the tray deletion has to drop.
    Model().LogAndExecuteCommand(std::make_unique<CCopyItemToHoldTrayCmd>(Model(), Model().m_pHoldTrayList->GetItemFromId(4), new CHoldTrayItem));
    apptest::RecordingCmdUI undo;
    Model().OnUpdateEditUndo(&undo);
    ASSERT_TRUE(undo.enabled);
    apptest::RecordingObserver observer;
    Model().AttachObserver(&observer);
    CPrefsHoldTraysPage page(Model());
    tovtest::ScriptedPrompter prompts;
    RunSheet({&page}, 0, [&](CPropertySheet& sheet) {
        CPrefsOrderedListbox& list = *page.GetListBox();
        // Trays A and B come from the base fixture, Standard and Own from this fixture's SQL.
        EXPECT_EQ(RowTexts(list), (std::vector<std::string>{"Tray A", "Tray B", "Standard", "Own"}));
        prompts.ExpectMessageBox(IDOK, "The tray 'Standard' is one of the standard Tovric trays and cannot be deleted.");
        Delete(list, 2);
        prompts.ExpectMessageBox(IDOK, "The tray 'Standard' is one of the standard Tovric trays and cannot be renamed.");
        Rename(list, 2, "Mine");
        // Own holds the item copied by the undoable command; it carries no name, so the list after
        // the colon is empty.
        prompts.ExpectMessageBox(IDYES, "The tray 'Own' holds items.\n\nIn the session in progress: .");
        Delete(list, 3);
        Rename(list, 1, "Tray Bee");
        list.SetCurSel(1);
        page.OnInsert();
        TypeInPlace(list, "new hold tray");
        EXPECT_EQ(RowTexts(list), (std::vector<std::string>{"Tray A", "new hold tray", "Tray Bee", "Standard"}));
        // Apply first, then OK: the result below must be the same as with OK alone.
        Click(sheet, ID_APPLY_NOW);
        Click(sheet, IDOK);
    });
    EXPECT_EQ(Stored("tblHoldTrays"), "Tray A:0, new hold tray:1, Tray Bee:2, Standard:3");
    EXPECT_EQ(Names(*Model().m_pHoldTrayList),
              (std::vector<std::string>{"Tray A", "new hold tray", "Tray Bee", "Standard"}));
    // The session hears of the delete once the file stored the whole page.
    ASSERT_GE(observer.seen.size(), 2u);
    EXPECT_EQ(observer.seen[observer.seen.size() - 2], "0x4071");
    EXPECT_EQ(observer.seen.back(), "0x4073");
    Model().DetachObserver(&observer);
    Model().OnUpdateEditUndo(&undo);
    EXPECT_FALSE(undo.enabled) << "the deleted tray took the history with it";
}

// The insert at row 0 moves every tray down one; meanwhile tray 4 is renamed in the file. The move
// writes only the position, so the new name survives.
TEST_F(PrefsListPagesTest, MovingATrayKeepsTheNameAnotherProgramGaveItMeanwhile) {
    CPrefsHoldTraysPage page(Model());
    RunSheet({&page}, 0, [&](CPropertySheet& sheet) {
        CPrefsOrderedListbox& list = *page.GetListBox();
        list.SetCurSel(0);
        page.OnInsert();   // every tray moves down one
        TypeInPlace(list, "First");
        // Another copy of the program renames a tray while the page is open.
        Exec("UPDATE tblHoldTrays SET DisplayName = 'Theirs' WHERE TrayID = 4;");
        Click(sheet, IDOK);
    });
    // Own appears as 'Theirs' at position 4, the new name at the new place.
    EXPECT_EQ(Stored("tblHoldTrays"), "First:0, Tray A:1, Tray B:2, Standard:3, Theirs:4");
}

TEST_F(PrefsListPagesTest, MovingAFilterKeepsTheNameAnotherProgramGaveItMeanwhile) {
    CPrefsFiltersPage page(Model());
    RunSheet({&page}, 0, [&](CPropertySheet& sheet) {
        CPrefsOrderedListbox& list = *page.GetListBox();
        // Heat is row 2; moving it up swaps it with Dark, and both get new positions.
        list.SetCurSel(2);
        list.MoveItemUp();   // Heat above Dark: both move
        // Another copy of the program renames Dark while the page is open.
        Exec("UPDATE tblMitigatingFilters SET DisplayName = 'Theirs' WHERE FilterID = 2;");
        Click(sheet, IDOK);
    });
    // Dark moved to position 2 under the name written in the file meanwhile.
    EXPECT_EQ(Stored("tblMitigatingFilters"), "Light:0, Heat:1, Theirs:2, Cold:3");
}

// A name the list cannot show as it is stored (Latin-1 bytes another tool wrote)
// is the stored name all the same: a move writes the position alone, never the
// text the list made of the name.
TEST_F(PrefsListPagesTest, MovingADosageKeepsANameStoredInBytesTheListShowsOtherwise) {
    // The name is written as raw bytes; the list turns them into text of its own.
    Exec("UPDATE tblDosages SET DisplayName = CAST(x'4DE972696469656E' AS TEXT) WHERE DosageId = 2;");
    Model().m_pDosageList->LoadList(&Model());
    CPrefsDosagePage page(Model());
    RunSheet({&page}, 0, [&](CPropertySheet& sheet) {
        CPrefsOrderedListbox& list = *page.GetListBox();
        list.SetCurSel(0);
        list.MoveItemDown();   // daily below the other
        // The pending move carries the name as the list shows it, but only the position is stored.
        EXPECT_EQ(page.GetPendingChanges(), (std::vector<CListChange>{{CListChange::Move, 2, "M\xE9ridien", 0},
                                                                      {CListChange::Move, 1, "daily", 1}}));
        Click(sheet, IDOK);
    });
    // Compared as hex, so the test checks the stored bytes themselves: the first row keeps exactly
    // the bytes written above, now at position 0.
    EXPECT_EQ(Scalar("SELECT group_concat(hex(DisplayName) || ':' || DisplayOrder, ', ') FROM (SELECT DisplayName, "
                     "DisplayOrder FROM tblDosages ORDER BY DisplayOrder)"),
              "4DE972696469656E:0, 6461696C79:1, 6D6F6E74686C79:2");
}

TEST_F(PrefsListPagesTest, TraysAboveANewTrayAreStoredAtTheirPositionsAfterADeletion) {
    // Deleting Tray B renumbers the trays below it in memory only, so Standard is
    // stored at 2 while it now stands at 1, and the new tray gets 2.
    CPrefsHoldTraysPage page(Model());
    RunSheet({&page}, 0, [&](CPropertySheet& sheet) {
        CPrefsOrderedListbox& list = *page.GetListBox();
        // Tray B holds nothing, so no question is asked.
        Delete(list, 1);
        // After the delete the rows are Tray A, Standard, Own; row 2 is Own, and the new tray goes
        // in above it.
        list.SetCurSel(2);
        page.OnInsert();
        TypeInPlace(list, "Aaa");
        EXPECT_EQ(RowTexts(list), (std::vector<std::string>{"Tray A", "Standard", "Aaa", "Own"}));
        Click(sheet, IDOK);
    });
    EXPECT_EQ(Stored("tblHoldTrays"), "Tray A:0, Standard:1, Aaa:2, Own:3");
    // Reading the trays again from the file gives the order the list showed.
    Model().m_pHoldTrayList->LoadList(&Model());
    EXPECT_EQ(Names(*Model().m_pHoldTrayList), (std::vector<std::string>{"Tray A", "Standard", "Aaa", "Own"}));
}

// Two items in tray 1 and Own as the current tray; insert, rename and two deletes, then Cancel
// keep the trays, the items and the current tray.
TEST_F(PrefsListPagesTest, CancelOnTheHoldTrayPageKeepsTheTraysTheirItemsAndTheCurrentTray) {
    PutInTray(1, {"Arnica", "Belladonna"});
    Model().SetCurrentHoldTray(4);
    const std::string before = Stored("tblHoldTrays");
    CPrefsHoldTraysPage page(Model());
    tovtest::ScriptedPrompter prompts;
    RunSheet({&page}, 0, [&](CPropertySheet& sheet) {
        CPrefsOrderedListbox& list = *page.GetListBox();
        // With no row selected the new row lands above the four trays, so Own moves to row 4 and
        // the first tray to row 1.
        page.OnInsert();
        TypeInPlace(list, "Extra");
        Rename(list, 1, "Tray One");
        // Own holds nothing and no box is scripted for it, so it goes without a question even
        // though it is the current tray.
        Delete(list, 4);   // Own, the current tray
        // The tray at row 1 holds the two items, so its delete asks and is answered Yes.
        prompts.ExpectMessageBox(IDYES, "In the session in progress: Arnica, Belladonna.");
        Delete(list, 1);
        Click(sheet, IDCANCEL);
    });
    EXPECT_EQ(Stored("tblHoldTrays"), before);
    EXPECT_EQ(Names(*Model().m_pHoldTrayList), (std::vector<std::string>{"Tray A", "Tray B", "Standard", "Own"}));
    EXPECT_EQ(apptest::TrayItemCount(*Model().m_pHoldTrayList, 1), 2);
    EXPECT_EQ(Model().GetCurrentHoldTrayName(), "Own");
}

// Calendula in Own and Oak in tray 2, saved as a stored session and still in progress; another
// program then stores a second session with an item in Own. Deleting asks, naming the items per
// session; No keeps the tray.
TEST_F(PrefsListPagesTest, DeletingATrayThatHoldsItemsAsksNamingThemAndStoredSessionsKeepShowingThem) {
    // Calendula in Own, stored as session `id` of Jane Doe and still in progress.
    PutInTray(4, {"Calendula"});
    PutInTray(2, {"Oak"});
    Model().SetModifiedFlag();
    tovtest::WhenModal([](QWidget* dialog) { tovtest::ClickButton(dialog, IDOK); });
    ASSERT_EQ(Model().SaveSession(), 1);
    // The only session in the file so far, the one just saved.
    const std::string id = Scalar("SELECT SessionID FROM tblSessions");
    CPrefsHoldTraysPage page(Model());
    tovtest::ScriptedPrompter prompts;
    RunSheet({&page}, 0, [&](CPropertySheet& sheet) {
        // Another program stores a session with Own in it while the page is open.
        Exec("INSERT INTO tblSessions (SessionID, PatientID, Date) VALUES (90, 2, 40000.0);"
             "INSERT INTO tblTrayItems (TrayID, ItemName, ItemID, SessionID) VALUES (4, 'Arnica', 7, 90);");
        CPrefsOrderedListbox& list = *page.GetListBox();
        // Row 0 is now Tray A, empty, so it goes without a box.
        Delete(list, 0);   // Tray A holds nothing: no question
        EXPECT_EQ(prompts.Shown().size(), 0u);
        // The box lists the session in progress and then the two stored sessions. The saved
        // session's date depends on when the test runs, so the script stops before it and the next
        // one picks up after it.
        prompts.ExpectMessageBox(IDNO, "The tray 'Own' holds items.\n\nIn the session in progress: Calendula.\n"
                                       "\nIn 2 stored sessions:\n    John Smith, Mon Jul 06, 2009 12:00AM: Arnica\n"
                                       "    Jane Doe, ");
        // After Tray A went, Own is row 2; this box is answered No.
        Delete(list, 2);
        EXPECT_EQ(RowTexts(list), (std::vector<std::string>{"Tray B", "Standard", "Own"})) << "No keeps the tray";
        prompts.ExpectMessageBox(IDYES, ": Calendula\n\nDelete the tray? Its items leave the session in progress. "
                                        "The stored sessions keep showing theirs under the name 'Own'.");
        // The same delete, this time answered Yes.
        Delete(list, 2);
        prompts.ExpectMessageBox(IDYES, "In the session in progress: Oak.");
        // After Own went, Tray B is row 0; it holds Oak, so it asks as well.
        Delete(list, 0);   // Tray B: Oak is stored too
        Click(sheet, IDOK);
    });
    ASSERT_EQ(prompts.Shown().size(), 3u);
    // Each question is Yes/No with No as the default button.
    EXPECT_EQ(prompts.Shown()[0].type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
    EXPECT_EQ(Names(*Model().m_pHoldTrayList), (std::vector<std::string>{"Standard"}));
    // Trays stored sessions hold items in keep their rows, no longer offered; the
    // empty one goes. No tray item points at a tray that is gone.
    EXPECT_EQ(Scalar("SELECT group_concat(TrayID || ':' || IsVisible, ' ') FROM tblHoldTrays"), "2:1 3:1 4:1");
    EXPECT_EQ(Scalar("SELECT group_concat(TrayID) FROM tblDeletedTrays"), "2,4");
    EXPECT_EQ(Scalar("SELECT count(*) FROM tblTrayItems i WHERE NOT EXISTS "
                     "(SELECT 1 FROM tblHoldTrays t WHERE t.TrayID = i.TrayID)"),
              "0");

    // Saving the session in progress again leaves what it stored in the deleted trays.
    Model().SetModifiedFlag();
    tovtest::WhenModal([](QWidget* dialog) { tovtest::ClickButton(dialog, IDOK); });
    ASSERT_EQ(Model().SaveSession(), 1);
    // Saving again keeps the session's items in the deleted trays, ordered by tray id: Oak in 2
    // before Calendula in 4.
    EXPECT_EQ(Scalar("SELECT group_concat(ItemName, ' ') FROM (SELECT ItemName FROM tblTrayItems WHERE SessionID = " +
                     id + " ORDER BY TrayID)"),
              "Oak Calendula");

    // A viewer of the stored session shows them under the trays' names.
    CSessionViewerModel* viewer = Model().NewViewerModel();
    // Loads the stored session into a new viewer; it finds the items under the names of the
    // deleted trays.
    ASSERT_EQ(Model().SelectViewerSession(nullptr, viewer->GetViewerId(), std::stoi(id)), 1);
    std::vector<std::string> held;
    for (const CHoldTray* tray : viewer->m_HoldTrays)
        for (const CHoldTrayItem* item : tray->m_Items)
            held.push_back(tray->m_DisplayName + ": " + item->m_ItemName);
    EXPECT_EQ(held, (std::vector<std::string>{"Tray B: Oak", "Own: Calendula"}));
}

// A tray delete the file refuses (tblDeletedTrays with one more NOT NULL column, or
// a view in its place) is said in one worded box, and nothing of the page is
// stored: not the delete, nor the new places of the trays after it.
TEST_F(PrefsListPagesTest, ATrayDeleteTheFileRefusesIsOneWordedBoxAndThePageStoresNothing) {
    // A stored session holds an item in tray 2, so deleting Tray B has to write tblDeletedTrays,
    // which each case makes impossible.
    Exec("INSERT INTO tblSessions (SessionID, PatientID, Date) VALUES (90, 0, 40000.0);"
         "INSERT INTO tblTrayItems (TrayID, ItemName, ItemID, SessionID) VALUES (2, 'Arnica', 7, 90);");
    const std::string before = Stored("tblHoldTrays");
    const std::vector<std::string> names = Names(*Model().m_pHoldTrayList);
    struct Case {
        const char* what;
        const char* sql;
    };
    const Case cases[] = {
        {"one more NOT NULL column", "DROP TABLE IF EXISTS tblDeletedTrays; CREATE TABLE tblDeletedTrays "
                                     "(TrayID INTEGER PRIMARY KEY, Reason TEXT NOT NULL);"},
        {"a view", "DROP TABLE IF EXISTS tblDeletedTrays; CREATE VIEW tblDeletedTrays AS "
                   "SELECT TrayID FROM tblHoldTrays WHERE 0;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Replaces tblDeletedTrays before the page is built, so the failure comes only when OK
        // writes.
        Exec(c.sql);
        CPrefsHoldTraysPage page(Model());
        tovtest::ScriptedPrompter prompts;
        RunSheet({&page}, 0, [&](CPropertySheet& sheet) {
            CPrefsOrderedListbox& list = *page.GetListBox();
            prompts.ExpectMessageBox(IDYES, "Delete the tray?");
            Delete(list, 1);   // Tray B, held by the stored session; the trays after it move up
            // The failure box is scripted only after the question, so the order of the two boxes
            // is checked as well.
            prompts.ExpectMessageBox(IDOK, "The changes to the list were not stored: ");
            Click(sheet, IDOK);
        });
        EXPECT_EQ(prompts.Pending(), 0u);
        EXPECT_EQ(prompts.Shown().size(), 2u) << "one box for the failure";
        // Neither the delete nor the trays' new positions are stored: the page's changes go
        // together or not at all.
        EXPECT_EQ(Stored("tblHoldTrays"), before);
        EXPECT_EQ(Names(*Model().m_pHoldTrayList), names) << "the session keeps the tray";
    }
}

// Every delete of the session database through the program's own roads - a filter,
// a tray, a stored session, a client - takes the rows that refer to what it
// deletes, or is refused in words; afterwards no row of the file names a parent it
// lacks (the same queries for every table, from the one table of references).
TEST_F(PrefsListPagesTest, EveryDeleteOfTheSessionDatabaseLeavesNoRowWithoutItsParent) {
    // Three stored sessions of clients 1 and 2, each with a tray item and a trace; session 90's
    // tray item names filter 1, session 91's trace names filter 2.
    Exec("INSERT INTO tblSessions (SessionID, PatientID, TesterID, Date) VALUES (90, 1, 1, 40000.0), "
         "(91, 2, 1, 40001.0), (92, 2, 1, 40002.0);"
         "INSERT INTO tblTrayItems (TrayID, ItemName, ItemID, SessionID, FilterID) VALUES (2, 'Arnica', 7, 90, 1), "
         "(4, 'Oak', 8, 91, 0), (1, 'Aloe', 9, 92, 0);"
         "INSERT INTO tblTraces (SessionID, ItemID, FilterID) VALUES (90, 7, 0), (91, 8, 2), (92, 9, 0);");
    ASSERT_EQ(tovtest::RowsWithoutParent(DbPath(), ReferenceDatabase::Session), "");
    struct Road {
        const char* what;
        std::function<void()> act;
        std::string check;   // answers "1" afterwards
    };
    // Deletes one row on a filters page with OK, expecting exactly the boxes listed.
    const auto onFilterPage = [&](int row, const std::vector<std::string>& boxes) {
        CPrefsFiltersPage page(Model());
        tovtest::ScriptedPrompter prompts;
        for (const std::string& box : boxes)
            prompts.ExpectMessageBox(IDOK, box);
        RunSheet({&page}, 0, [&](CPropertySheet& sheet) {
            Delete(*page.GetListBox(), row);
            Click(sheet, IDOK);
        });
        EXPECT_EQ(prompts.Pending(), 0u);
    };
    // The roads run in order over the same file, so each one starts from what the road before it
    // left: Light refused, Cold deleted, Own deleted while kept as a deleted tray, session 92
    // deleted, then client 2 with session 91.
    const Road roads[] = {
        {"a filter a stored tray item was tested with, refused",
         [&] { onFilterPage(0, {"The filter 'Light' cannot be deleted: 1 stored tray item was tested with it."}); },
         "SELECT count(*) = 1 FROM tblMitigatingFilters WHERE FilterID = 1"},
        {"a filter no stored row names", [&] { onFilterPage(3, {}); },
         "SELECT count(*) = 0 FROM tblMitigatingFilters WHERE FilterID = 4"},
        {"a tray stored sessions hold items in",
         [&] {
             CPrefsHoldTraysPage page(Model());
             tovtest::ScriptedPrompter prompts;
             prompts.ExpectMessageBox(IDYES, "Delete the tray?");
             RunSheet({&page}, 0, [&](CPropertySheet& sheet) {
                 // Row 3 is Own; session 91 holds Oak in it, so the delete asks before going.
                 Delete(*page.GetListBox(), 3);   // Own
                 Click(sheet, IDOK);
             });
         },
         "SELECT count(*) = 1 FROM tblDeletedTrays WHERE TrayID = 4"},
        {"a stored session", [&] { EXPECT_EQ(Model().DeleteStoredSession(Model().NewViewerModel()->m_Sessions, 92), S_OK); },
         "SELECT count(*) = 0 FROM tblSessions WHERE SessionID = 92"},
        {"a client with stored sessions", [&] { Model().DeleteClient(nullptr, 2); },
         "SELECT count(*) = 0 FROM tblPatients WHERE PatientID = 2"},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.what);
        road.act();
        EXPECT_EQ(Scalar(road.check), "1");
        // After each road the same query finds no row naming a parent it lacks.
        EXPECT_EQ(tovtest::RowsWithoutParent(DbPath(), ReferenceDatabase::Session), "");
    }
}

// The disk is full when the changes are stored: one box says so, whatever the page
// held, and the trays stay as the file holds them.
TEST_F(PrefsListPagesTest, DeletingATrayOnAFullDiskIsOneBoxAndChangesNothing) {
    const std::string before = Stored("tblHoldTrays");
    CPrefsHoldTraysPage page(Model());
    tovtest::ScriptedPrompter prompts;
    RunSheet({&page}, 0, [&](CPropertySheet& sheet) {
        CPrefsOrderedListbox& list = *page.GetListBox();
        // Tray A holds nothing, so no question; only OK writes to the file.
        Delete(list, 0);   // Tray A, empty: no question; the trays below it move up
        // The limit is set after the delete and inside the action, so only the write of OK meets
        // the full disk.
        tovtest::ScopedFileSizeLimit full(600);
        prompts.ExpectMessageBox(IDOK, "the change was not saved, and the database keeps what it held before");
        // Keeps SQLite's error output out of the test's log; the captured text is discarded.
        testing::internal::CaptureStderr();   // SQLite's words go to the log
        Click(sheet, IDOK);
        testing::internal::GetCapturedStderr();
    });
    // If the count is wrong, the message shows the last box's words.
    ASSERT_EQ(prompts.Shown().size(), 1u) << prompts.Shown().back().text;
    EXPECT_EQ(Stored("tblHoldTrays"), before);
}

// Dark is marked and the filter bar shows it. Move, capped rename, delete and insert are written
// through the filter commands; Dark stays marked and the bar still shows one row.
TEST_F(PrefsListPagesTest, TheFilterPageWritesThroughTheFilterCommandsAndKeepsTheMarks) {
    Model().m_pFilterList->GetItemFromId(2)->m_bActive = 1;
    CFilterOutlookWnd bar(Model());
    // The bar reads the filters only when told, so it is told once before the page opens.
    Model().NotifyFiltersChanged(nullptr);
    apptest::RecordingObserver observer;
    Model().AttachObserver(&observer);
    CPrefsFiltersPage page(Model());
    RunSheet({&page}, 0, [&](CPropertySheet& sheet) {
        CPrefsOrderedListbox& list = *page.GetListBox();
        list.SetCurSel(2);
        list.MoveItemUp();   // Heat above Dark: both move
        EXPECT_EQ(page.GetPendingChanges(),
                  (std::vector<CListChange>{{CListChange::Move, 3, "Heat", 1}, {CListChange::Move, 2, "Dark", 2}}));
        {
            // The editor stops at the name's width, and says so.
            tovtest::ScriptedPrompter prompts;
            prompts.ExpectMessageBox(IDOK, "A filter name keeps at most 50 characters");
            // Row 3 is Cold; 60 letters are cut back to the width of 50, with the width message.
            Rename(list, 3, std::string(60, 'c'));
            EXPECT_TRUE(tovtest::WaitUntil([&] { return prompts.Pending() == 0; }));
        }
        // Light at row 0 goes; nothing stored names it in this test.
        Delete(list, 0);
        list.EditNewItem();
        TypeInPlace(list, "Wind");
        Click(sheet, ID_APPLY_NOW);
        // After Apply the list shows the rows as stored: Heat, Dark, the capped name, Wind.
        EXPECT_EQ(RowTexts(list), (std::vector<std::string>{"Heat", "Dark", std::string(50, 'c'), "Wind"}));
        Click(sheet, IDOK);
    });
    EXPECT_EQ(Stored("tblMitigatingFilters"), "Heat:0, Dark:1, " + std::string(50, 'c') + ":2, Wind:3");
    // The exact notices and their order, as the filter commands send them.
    EXPECT_EQ(observer.seen, (std::vector<std::string>{"0x3112", "0x3113", "0x3113", "0x3111", "0x3110"}))
        << "Dark kept its position";
    Model().DetachObserver(&observer);
    EXPECT_EQ(Model().m_pFilterList->GetItemFromId(2)->m_bActive, 1) << "Dark stays marked";
    // The bar lists one row, the one filter still marked.
    EXPECT_EQ(bar.GetList()->GetItemCount(), 1);
}

TEST_F(PrefsListPagesTest, CancelOnTheFilterPageKeepsTheFiltersTheirMarksAndTheBar) {
    Model().m_pFilterList->GetItemFromId(2)->m_bActive = 1;
    CFilterOutlookWnd bar(Model());
    Model().NotifyFiltersChanged(nullptr);
    const std::string before = Stored("tblMitigatingFilters");
    CPrefsFiltersPage page(Model());
    RunSheet({&page}, 0, [&](CPropertySheet& sheet) {
        // Dark is deleted and Light renamed, then Cancel: the file, the model's list, Dark's mark
        // and the bar keep what they had.
        Delete(*page.GetListBox(), 1);
        Rename(*page.GetListBox(), 0, "Sun");
        Click(sheet, IDCANCEL);
    });
    EXPECT_EQ(Stored("tblMitigatingFilters"), before);
    EXPECT_EQ(Names(*Model().m_pFilterList), (std::vector<std::string>{"Light", "Dark", "Heat", "Cold"}));
    EXPECT_EQ(Model().m_pFilterList->GetItemFromId(2)->m_bActive, 1);
    // Told once more, the bar reads the filters from the model again, so it shows what Cancel
    // kept.
    Model().NotifyFiltersChanged(nullptr);   // the bar reads the filters again
    ASSERT_EQ(bar.GetList()->GetItemCount(), 1);
    EXPECT_EQ(bar.GetList()->GetItemText(0, 0), "Dark");
}

}  // namespace
