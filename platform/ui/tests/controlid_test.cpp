// Control IDs: set, read back, found among nested descendants; text and check
// helpers over the common control kinds.
#include "platform/ui/ControlId.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// The ID search is checked through an intermediate widget with no ID, so it must look below direct
// children.
TEST(ControlId, FindsNestedControlsByTheirId) {
    QWidget root;
    SetControlId(&root, 99);
    auto* group = new QGroupBox(&root);
    SetControlId(group, 4000);
    auto* inner = new QWidget(group);
    auto* edit = new QLineEdit(inner);
    SetControlId(edit, 4040);
    auto* plain = new QLabel(&root);

    EXPECT_EQ(GetControlId(edit), 4040);
    // The test shows the ID is kept in the object's name as "id" followed by the number.
    EXPECT_EQ(edit->objectName(), "id4040");
    EXPECT_EQ(GetControlId(plain), 0);
    EXPECT_EQ(GetControlId(nullptr), 0);

    EXPECT_EQ(FindControl(&root, 4040), edit);
    EXPECT_EQ(FindControl(&root, 4000), group);
    EXPECT_EQ(FindControl(group, 4040), edit);
    // The root has ID 99, yet searching from it does not return it; only descendants are
    // considered.
    EXPECT_EQ(FindControl(&root, 99), nullptr) << "the root itself is not searched";
    EXPECT_EQ(FindControl(&root, 4041), nullptr);
    EXPECT_EQ(FindControl(&root, 0), nullptr) << "0 is no ID";
    EXPECT_EQ(FindControl(nullptr, 4040), nullptr);

    EXPECT_EQ(GetDlgItem<QLineEdit>(&root, 4040), edit);
    // The typed form returns null when the control with that ID is not of the requested class.
    EXPECT_EQ(GetDlgItem<QPushButton>(&root, 4040), nullptr) << "wrong kind";

    // Changing the ID moves it.
    SetControlId(edit, 4041);
    EXPECT_EQ(FindControl(&root, 4040), nullptr);
    EXPECT_EQ(FindControl(&root, 4041), edit);
}

TEST(ControlId, TextOfEveryCommonControlKind) {
    QWidget root;
    auto* combo = new QComboBox(&root);
    combo->setEditable(true);
    auto* spin = new QSpinBox(&root);
    spin->setRange(0, 1000);
    const struct {
        QWidget* control;
        const char* text;
    } cases[] = {
        {new QLineEdit(&root), "Knee"},  {new QTextEdit(&root), "two\nlines"},
        {new QLabel(&root), "Caption"},  {new QPushButton(&root), "&Browse..."},
        {combo, "COM3"},                 {spin, "250"},
    };
    // The pre-increment gives the controls IDs 2001 to 2006 in table order.
    int id = 2000;
    for (const auto& c : cases) {
        SetControlId(c.control, ++id);
        EXPECT_TRUE(SetDlgItemText(&root, id, c.text)) << c.text;
        EXPECT_EQ(GetDlgItemText(&root, id), c.text);
    }
    // A spin box's text is parsed into its value, so "250" sets value() to 250 within the range
    // 0..1000.
    EXPECT_EQ(spin->value(), 250);
    // No control has ID 2999, so setting text fails and reading it returns an empty string.
    EXPECT_FALSE(SetDlgItemText(&root, 2999, "nothing there"));
    EXPECT_EQ(GetDlgItemText(&root, 2999), "");
}

TEST(ControlId, CheckButtons) {
    QWidget root;
    auto* check = new QCheckBox(&root);
    SetControlId(check, 1);
    auto* radio = new QRadioButton(&root);
    SetControlId(radio, 2);
    auto* push = new QPushButton(&root);
    SetControlId(push, 3);

    EXPECT_TRUE(CheckDlgButton(&root, 1, true));
    EXPECT_TRUE(IsDlgButtonChecked(&root, 1));
    EXPECT_TRUE(CheckDlgButton(&root, 1, false));
    EXPECT_FALSE(IsDlgButtonChecked(&root, 1));
    EXPECT_TRUE(CheckDlgButton(&root, 2, true));
    EXPECT_TRUE(radio->isChecked());
    // CheckDlgButton fails for a push button, which cannot be checked, and IsDlgButtonChecked
    // reports false for it.
    EXPECT_FALSE(CheckDlgButton(&root, 3, true)) << "a push button is not checkable";
    EXPECT_FALSE(IsDlgButtonChecked(&root, 3));
}

}  // namespace
