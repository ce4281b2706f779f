/*
 * Checks that ErrorUI shows one box holding the caption, a newline and the code's system text in
 * brackets, with an error icon and an OK button. It also checks that nothing is shown for S_OK or
 * for codes that have no system text. ScriptedPrompter records every box and answers the boxes it
 * was told to expect.
 */
#include "widgets/ErrorUI.h"

#include "platform/base/Result.h"
#include "testing/ScriptedPrompter.h"
#include "testing/TestEnvironment.h"

namespace {

TEST(ErrorUI, ShowsCaptionAndSystemTextInBracketsWithoutTrailingBreak) {
    tovtest::ScriptedPrompter prompter;
    prompter.ExpectMessageBox(IDOK);
    ErrorUI(E_OUTOFMEMORY, "Open failed");
    ASSERT_EQ(prompter.Shown().size(), 1u);
    const tovtest::ShownPrompt box = prompter.Shown()[0];
    // The system text's own trailing line break is dropped before the closing bracket.
    EXPECT_EQ(box.text, "Open failed\n[Not enough storage is available to complete this operation.]");
    EXPECT_EQ(box.Icon(), static_cast<UINT>(MB_ICONERROR));
    EXPECT_EQ(box.Buttons(), static_cast<UINT>(MB_OK));
}

TEST(ErrorUI, ShowsNothingForZeroOrACodeWithoutSystemText) {
    tovtest::ScriptedPrompter prompter;   // any box would fail the test
    ErrorUI(S_OK, "nothing");
    ErrorUI(DB_E_NOTABLE, "no system text");
    ErrorUI(MakeHResult(0x8badf00du), "unknown");
    EXPECT_TRUE(prompter.Shown().empty());
}

}  // namespace
