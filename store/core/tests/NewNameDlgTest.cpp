/*
 * Tests a modal dialog that asks for a name. It shows the caller's prompt and name and puts the
 * focus on the name. It copies the edited name back only on OK, and keeps the caller's name on
 * Cancel.
 */
#include "store/core/NewNameDlg.h"

#include "testing/TestEnvironment.h"
#include "testing/WhenModal.h"

#include <QLabel>
#include <QLineEdit>

namespace {

class NewNameDlgTest : public tovtest::TovricTest {};

TEST_F(NewNameDlgTest, ShowsPromptAndNameAndReadsTheNameBackOnOK) {
    CNewNameDlg dlg;
    dlg.m_strPrompt = "Enter new protocol name:";
    dlg.m_strName = "Liver";

    QString shownPrompt, shownName;
    bool nameHasFocus = false;
    // WhenModal runs the callback once the dialog is modal, so it can read the controls and press
    // a button while DoModal waits.
    tovtest::WhenModal([&](QWidget* modal) {
        shownPrompt = GetDlgItem<QLabel>(modal, CNewNameDlg::IDC_PROMPT)->text();
        auto* edit = GetDlgItem<QLineEdit>(modal, CNewNameDlg::IDC_NAME);
        shownName = edit->text();
        nameHasFocus = modal->focusWidget() == edit;
        // A non-ASCII dash checks that the name survives the round trip through the edit.
        edit->setText(QStringLiteral("Liver – Gallbladder"));
        tovtest::ClickButton(modal, IDOK);
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);

    EXPECT_EQ(shownPrompt, "Enter new protocol name:");
    EXPECT_EQ(shownName, "Liver");
    EXPECT_TRUE(nameHasFocus);
    EXPECT_EQ(dlg.windowTitle(), "Tovric");
    EXPECT_EQ(dlg.m_strName, "Liver – Gallbladder");
}

TEST_F(NewNameDlgTest, CancelKeepsTheCallersName) {
    CNewNameDlg dlg;
    dlg.m_strName = "Kidney";
    tovtest::WhenModal([](QWidget* modal) {
        GetDlgItem<QLineEdit>(modal, CNewNameDlg::IDC_NAME)->setText("changed");
        tovtest::ClickButton(modal, IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.m_strName, "Kidney");
}

}  // namespace
