// Another program changes the record that a grid's row shows while the user
// types in it, and the user then leaves the row with Down. Every record grid of
// the programs runs this through ExpectAnotherProgramsChangeTold: the user is told
// that another program changed the record, what is stored now and what was typed;
// nothing is written over the other program's value, and the row, still current,
// shows what is stored.
#pragma once

#include "testing/KeyInput.h"
#include "testing/ScriptedPrompter.h"
#include "widgets/RecordGrid.h"
#include "widgets/tests/ClickAndType.h"

#include <gtest/gtest.h>

#include <QLineEdit>

#include <functional>
#include <string>

namespace tovtest {

inline constexpr const char* kChangedBehindHead =
    "Another program changed this record since it was shown here, so your change was not stored.";

// `row` of `grid`: `typed` goes into the cell of `field`, `otherProgram` then
// stores `storedNow` there behind the grid's back, and Down leaves the row;
// `stored()` reads the field from the database.
inline void ExpectAnotherProgramsChangeTold(CRecordGrid* grid, int row, const std::string& field, const QString& typed,
                                            const std::function<void()>& otherProgram, const std::string& storedNow,
                                            const std::function<std::string()>& stored) {
    const int column = GridColumnOf(grid, field);
    ASSERT_GE(column, 0) << field;
    ASSERT_TRUE(grid->SetRow(row));
    const QModelIndex cell = grid->Model()->index(row, column);
    grid->setCurrentIndex(cell);
    grid->edit(cell);
    auto* editor = qobject_cast<QLineEdit*>(grid->CellEditor());
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    KeyClicks(editor, typed);
    otherProgram();

    ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, kChangedBehindHead);
    KeyClick(editor, Qt::Key_Down);
    const auto shown = prompts.Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].text.find("\nStored now: " + storedNow + "\n"), std::string::npos) << shown[0].text;
    EXPECT_NE(shown[0].text.find("\nYou typed: " + typed.toStdString()), std::string::npos) << shown[0].text;
    EXPECT_EQ(stored(), storedNow) << "the other program's value is kept";
    EXPECT_FALSE(grid->IsDataChanged());
    EXPECT_EQ(grid->Row(), row);
    EXPECT_EQ(grid->Model()->Text(row, column).toStdString(), storedNow);
}

}  // namespace tovtest
