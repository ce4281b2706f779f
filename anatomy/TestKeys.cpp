/*
 * Turns key presses into test operations through one fixed table. Each row gives a key, the
 * operation, a hold-tray position and the test mode the key needs. FindTestKeyAction drops
 * releases, repeats, Ctrl/Alt/Meta keys and keypad digits. It then finds the key's row and returns
 * the operation only when the session's test mode bits meet the row's condition. FindTestKeyAction
 * never reads the switch kept by EnableTestKeys, so callers check AreTestKeysEnabled themselves.
 */
#include "anatomy/TestKeys.h"

#include <QKeyEvent>

namespace {

// Read and written only through EnableTestKeys and AreTestKeysEnabled. It is a plain bool with no
// locking, hence the header's one-thread rule.
bool g_testKeys = false;

enum class Condition { ItemTesting, PointTesting, Always };

struct Row {
    int key;
    Condition condition;
    TestKeyOperation operation;
    // Set only on the digit rows; every other row leaves it 0.
    int trayPosition = 0;
};

using Op = TestKeyOperation;
// Each key appears once, so the first match is the only match. The digits follow keyboard order,
// so Key_1 is tray 0 and Key_0 is tray 9.
constexpr Row kKeys[] = {
    {Qt::Key_Backspace, Condition::ItemTesting, Op::SpeedtestRetreat},
    {Qt::Key_Return, Condition::ItemTesting, Op::OpenSelectedFolder},
    {Qt::Key_Enter, Condition::ItemTesting, Op::OpenSelectedFolder},
    {Qt::Key_Space, Condition::ItemTesting, Op::SpeedtestAdvance},
    {Qt::Key_Left, Condition::PointTesting, Op::StepPointBack},
    {Qt::Key_Up, Condition::ItemTesting, Op::CycleSpeedtestModeBackward},
    {Qt::Key_Right, Condition::PointTesting, Op::StepPointForward},
    {Qt::Key_Down, Condition::ItemTesting, Op::CycleSpeedtestModeForward},
    {Qt::Key_1, Condition::ItemTesting, Op::CopyItemsToHoldTray, 0},
    {Qt::Key_2, Condition::ItemTesting, Op::CopyItemsToHoldTray, 1},
    {Qt::Key_3, Condition::ItemTesting, Op::CopyItemsToHoldTray, 2},
    {Qt::Key_4, Condition::ItemTesting, Op::CopyItemsToHoldTray, 3},
    {Qt::Key_5, Condition::ItemTesting, Op::CopyItemsToHoldTray, 4},
    {Qt::Key_6, Condition::ItemTesting, Op::CopyItemsToHoldTray, 5},
    {Qt::Key_7, Condition::ItemTesting, Op::CopyItemsToHoldTray, 6},
    {Qt::Key_8, Condition::ItemTesting, Op::CopyItemsToHoldTray, 7},
    {Qt::Key_9, Condition::ItemTesting, Op::CopyItemsToHoldTray, 8},
    {Qt::Key_0, Condition::ItemTesting, Op::CopyItemsToHoldTray, 9},
    {Qt::Key_A, Condition::ItemTesting, Op::SelectAllDisplayItems},
    {Qt::Key_B, Condition::PointTesting, Op::ToggleMeridianWalk},
    {Qt::Key_C, Condition::ItemTesting, Op::DeselectAll},
    {Qt::Key_F, Condition::ItemTesting, Op::AddSelectedItemsToFavorites},
    {Qt::Key_H, Condition::ItemTesting, Op::ToggleHideSelections},
    {Qt::Key_I, Condition::Always, Op::TurnOnItemTest},
    {Qt::Key_L, Condition::PointTesting, Op::ToggleItemLink},
    {Qt::Key_R, Condition::ItemTesting, Op::ResetSpeedTest},
    {Qt::Key_S, Condition::ItemTesting, Op::ShowSingleItemWindow},
    {Qt::Key_T, Condition::ItemTesting, Op::TransmitSelectedItems},
};

// Example: testMode 1 (point only) holds for Left and Right but not Up and Down; testMode 3 holds
// for both kinds.
bool Holds(Condition condition, int testMode) {
    switch (condition) {
    case Condition::ItemTesting:
        return (testMode & kItemTestMode) != 0;
    case Condition::PointTesting:
        return (testMode & kPointTestMode) != 0;
    case Condition::Always:
        return true;
    }
    // Reached only for a value outside the three enumerators.
    return false;
}

}  // namespace

// Returning the old value lets CTestKeysOff nest: an inner guard puts back the off state that the
// outer guard set.
bool EnableTestKeys(bool enable) {
    const bool previous = g_testKeys;
    g_testKeys = enable;
    return previous;
}

bool AreTestKeysEnabled() { return g_testKeys; }

TestKeyAction FindTestKeyAction(const QKeyEvent& event, int testMode) {
    if (event.type() != QEvent::KeyPress || event.isAutoRepeat() ||
        (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return {};
    // Qt reports one key code for a letter with or without Shift, so a single row covers both.
    const int key = event.key();
    // The keypad's digits are other keys than those of the main row.
    if (key >= Qt::Key_0 && key <= Qt::Key_9 && (event.modifiers() & Qt::KeypadModifier))
        return {};
    for (const Row& row : kKeys)
        if (row.key == key)
            return Holds(row.condition, testMode) ? TestKeyAction{row.operation, row.trayPosition} : TestKeyAction{};
    return {};
}
