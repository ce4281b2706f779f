// The test keys. During a test the practitioner holds the probe in one hand and
// steps through items or points with single keys, whichever window of the program
// has the focus: the application object looks at every key press before any window
// does and turns the keys below into test operations.
//
// The switch: while it is on, the test keys act; every modal dialog, message box
// and file dialog runs with it off and puts back what it found. Off at program start.
// User-interface thread only.
#pragma once

class QKeyEvent;

// Sets the switch and returns the previous value.
bool EnableTestKeys(bool enable);
bool AreTestKeysEnabled();

// Switches the test keys off for its lifetime, then restores the previous value.
class CTestKeysOff {
public:
    CTestKeysOff() : m_previous(EnableTestKeys(false)) {}
    ~CTestKeysOff() { EnableTestKeys(m_previous); }
    CTestKeysOff(const CTestKeysOff&) = delete;
    CTestKeysOff& operator=(const CTestKeysOff&) = delete;

private:
    bool m_previous;
};

// The session model's test mode bits.
inline constexpr int kPointTestMode = 1;
inline constexpr int kItemTestMode = 2;

enum class TestKeyOperation {
    None,                         // not a test key here: the key goes on to the focused window
    SpeedtestRetreat,             // Backspace
    OpenSelectedFolder,           // Enter
    SpeedtestAdvance,             // Space
    StepPointBack,                // Left
    CycleSpeedtestModeBackward,   // Up
    StepPointForward,             // Right
    CycleSpeedtestModeForward,    // Down
    CopyItemsToHoldTray,          // 1..9, 0: the selected items to hold tray position 0..9
    SelectAllDisplayItems,        // A
    ToggleMeridianWalk,           // B
    DeselectAll,                  // C
    AddSelectedItemsToFavorites,  // F
    ToggleHideSelections,         // H
    TurnOnItemTest,               // I
    ToggleItemLink,               // L
    ResetSpeedTest,               // R
    ShowSingleItemWindow,         // S
    TransmitSelectedItems,        // T
};

struct TestKeyAction {
    TestKeyOperation operation = TestKeyOperation::None;
    int trayPosition = 0;   // CopyItemsToHoldTray only
    bool operator==(const TestKeyAction&) const = default;
};

// What a key event does with these test mode bits. Only a first press counts: a
// release or an automatic repeat is None, and so is a key with Ctrl (it goes on to
// the shortcuts: Ctrl+S saves the session) or with Alt or Meta (keys of the window
// system). Shift is not looked at; letters act with or without it. Digits are those
// of the main keyboard row; Enter and the arrows also those of the keypad.
TestKeyAction FindTestKeyAction(const QKeyEvent& event, int testMode);
