// A click on the record grid's current cell followed by typing, as a user gives
// them: the keys at once, or some time after the click, and each a little after
// the one before. The grid opens a clicked current cell only once the
// double-click interval has passed, so the keys may come before, across or after
// that moment; what is typed must be what the cell takes.
//
// Every record grid of the programs runs the same table (ClickAndTypeTimings)
// through ClickCurrentCellAndType. The interval is set to kClickTypeIntervalMs
// meanwhile, so the whole table runs in a few seconds.
#pragma once

#include "testing/EventWaits.h"
#include "widgets/RecordGrid.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <functional>
#include <string>
#include <vector>

namespace tovtest {

inline constexpr int kClickTypeIntervalMs = 200;

struct ClickTypeTiming {
    const char* name;
    int firstKeyMs;   // after the click
    int betweenKeysMs;
};

inline std::vector<ClickTypeTiming> ClickAndTypeTimings() {
    return {
        {"at once", 0, 0},
        {"at once, the keys 60 ms apart", 0, 60},
        {"after 100 ms", 100, 0},
        {"after 150 ms, the keys 40 ms apart", 150, 40},
        {"after the interval", 2 * kClickTypeIntervalMs, 0},
    };
}

// Lets `ms` milliseconds pass with the event loop running: the time between the
// user's click and keys, and the grid's timers due in it run.
inline void RunEventsFor(int ms) { ASSERT_TRUE(PassTime(std::chrono::milliseconds(ms))); }

// Types `text` on the grid, each key to the open cell editor, else to the grid,
// as the focus would take it; the keys `betweenKeysMs` apart.
inline void TypeInGrid(CRecordGrid* grid, const QString& text, int betweenKeysMs = 0) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (i > 0 && betweenKeysMs > 0)
            RunEventsFor(betweenKeysMs);
        QWidget* target = grid->CellEditor() ? grid->CellEditor() : static_cast<QWidget*>(grid);
        const QString key(text[i]);
        QKeyEvent down(QEvent::KeyPress, text[i].toUpper().unicode(), Qt::NoModifier, key);
        QApplication::sendEvent(target, &down);
        QKeyEvent up(QEvent::KeyRelease, text[i].toUpper().unicode(), Qt::NoModifier, key);
        QApplication::sendEvent(target, &up);
    }
}

// Makes the cell current, clicks it, types `text` with the timing, lets the
// double-click interval run out and writes the row (Update); false when the
// grid refused the row.
inline bool ClickCurrentCellAndType(CRecordGrid* grid, const QModelIndex& cell, const QString& text,
                                    const ClickTypeTiming& timing) {
    const int interval = QApplication::doubleClickInterval();
    QApplication::setDoubleClickInterval(kClickTypeIntervalMs);
    grid->setCurrentIndex(cell);
    grid->scrollTo(cell);
    EXPECT_TRUE(tovtest::PassPostedEvents());
    QWidget* viewport = grid->viewport();
    const QPointF at(grid->visualRect(cell).center());
    const QPointF global(viewport->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &release);
    if (timing.firstKeyMs > 0)
        RunEventsFor(timing.firstKeyMs);
    TypeInGrid(grid, text, timing.betweenKeysMs);
    RunEventsFor(2 * kClickTypeIntervalMs);
    QApplication::setDoubleClickInterval(interval);
    return grid->Update();
}

// The grid's column of `field`; -1 when none.
inline int GridColumnOf(const CRecordGrid* grid, const std::string& field) {
    const auto& columns = grid->GetColumns();
    for (std::size_t c = 0; c < columns.size(); ++c)
        if (columns[c].field == field)
            return static_cast<int>(c);
    return -1;
}

// A program's grid through the whole table: the row that shows `name` in the
// column of `field` is renamed, once per timing, to `stem` and a letter;
// `stored(typed)` tells whether the database then holds the name typed.
inline void ExpectEveryClickAndTypeTimingStored(CRecordGrid* grid, const std::string& field, std::string name,
                                                const QString& stem,
                                                const std::function<bool(const std::string&)>& stored) {
    const int column = GridColumnOf(grid, field);
    ASSERT_GE(column, 0) << field;
    char letter = 'A';
    for (const ClickTypeTiming& timing : ClickAndTypeTimings()) {
        SCOPED_TRACE(timing.name);
        int row = 0;
        while (row < grid->Model()->rowCount() && grid->Model()->Text(row, column).toStdString() != name)
            ++row;
        ASSERT_LT(row, grid->Model()->rowCount()) << "no row shows " << name;
        const QString typed = stem + QLatin1Char(letter++);
        EXPECT_TRUE(ClickCurrentCellAndType(grid, grid->Model()->index(row, column), typed, timing));
        const bool kept = stored(typed.toStdString());
        EXPECT_TRUE(kept) << typed.toStdString() << " is not stored; the row shows "
                          << grid->Model()->Text(row, column).toStdString();
        name = kept ? typed.toStdString() : grid->Model()->Text(row, column).toStdString();
    }
}

}  // namespace tovtest
