// The record grid: its events around editing, writing and discarding rows, a row
// another program changed meanwhile, value items and buttons, the data control, and printing the grid into a PDF file.
#include "widgets/RecordGrid.h"

#include "platform/data/Connection.h"
#include "platform/data/tests/DataTestUtil.h"
#include "testing/EventWaits.h"
#include "testing/KeyInput.h"
#include "testing/ScriptedPrompter.h"
#include "testing/WhenModal.h"
#include "widgets/DataControl.h"
#include "widgets/RecordGridPrint.h"
#include "ClickAndType.h"
#include "PdfTools.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QHeaderView>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QVBoxLayout>

#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using tovtest::KeyClick;
using tovtest::KeyClicks;

// Clicks as the user gives them, delivered at once.
void MouseClick(QWidget* widget, QPoint at) {
    const QPointF local(at);
    const QPointF global(widget->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

// The attribute table of the item database, beside the data layer tests' schema.
class RecordGridTest : public datatest::DataTest {
protected:
    void SetUp() override {
        DataTest::SetUp();
        ASSERT_EQ(Exec("CREATE TABLE tblCHAR (CID INTEGER PRIMARY KEY AUTOINCREMENT,"
                       " CharName TEXT(50) NOT NULL UNIQUE, Notes TEXT, Required BOOLEAN, ParentChar INTEGER)"),
                  S_OK);
    }
    void TearDown() override {
        m_grid.reset();
        m_window.reset();
        m_rs.reset();
        DataTest::TearDown();
    }

    void AddRows(const std::vector<std::string>& names) {
        for (const std::string& name : names)
            ASSERT_EQ(CCommand().Execute(m_session, "INSERT INTO tblCHAR (CharName, ParentChar) VALUES (?, 2)",
                                         {CDBValue::Text(name)}),
                      S_OK);
    }

    // A grid over the attributes: hidden CID, name, notes, a check box, a value
    // item column and a button column.
    void Bind() {
        m_rs = std::make_shared<CKeysetRecordset>();
        ASSERT_EQ(m_rs->Open(m_session, "SELECT * FROM tblCHAR ORDER BY CharName;"), S_OK);
        GridColumn required = GridColumn::Bound("Required", "Required");
        required.kind = GridColumnKind::CheckBox;
        GridColumn parent = GridColumn::Bound("ParentChar", "Parent Attribute", 100);
        parent.valueItems = {{QVariant(1), QStringLiteral("Organ-Meridian")}, {QVariant(2), QStringLiteral("Colour")}};
        m_grid = std::make_unique<CRecordGrid>();
        m_grid->SetRecordset(m_rs, {GridColumn::Hidden("CID"), GridColumn::Bound("CharName", "Attribute Name", 150),
                                    GridColumn::Bound("Notes"), required, parent,
                                    GridColumn::Button("Edit", "Edit...")});
        m_grid->resize(700, 400);
        m_grid->show();
    }

    // Opens the editor of a cell of the current row.
    QWidget* OpenEditor(int row, int column) {
        m_grid->SetRow(row);
        const QModelIndex index = m_grid->Model()->index(row, column);
        m_grid->setCurrentIndex(index);
        m_grid->edit(index);
        return m_grid->CellEditor();
    }
    QLineEdit* LineEditor(int row, int column) { return qobject_cast<QLineEdit*>(OpenEditor(row, column)); }

    // The rows in a shown window, `text` typed into the notes of `row`; the cell's
    // editor, still open.
    QLineEdit* TypeInShownGrid(const std::vector<std::string>& names, int row, const QString& text) {
        AddRows(names);
        BindTwoColumns();
        m_window->show();
        EXPECT_TRUE(tovtest::PassPostedEvents());
        QLineEdit* editor = LineEditor(row, 2);
        if (editor != nullptr)
            KeyClicks(editor, text);
        return editor;
    }

    // Another program writes to the file.
    void OtherProgram(const char* sql) {
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(m_path.c_str(), &other), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(other, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
        sqlite3_close(other);
    }

    // The names and their notes only, in a window beside another control.
    void BindTwoColumns() {
        m_grid.reset();
        m_window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(m_window.get());
        m_rs = std::make_shared<CKeysetRecordset>();
        ASSERT_EQ(m_rs->Open(m_session, "SELECT * FROM tblCHAR ORDER BY CharName;"), S_OK);
        m_grid = std::make_unique<CRecordGrid>(m_window.get());
        m_grid->SetRecordset(m_rs, {GridColumn::Hidden("CID"), GridColumn::Bound("CharName", "Attribute Name", 150),
                                    GridColumn::Bound("Notes")});
        layout->addWidget(m_grid.get());
        m_other = new QLineEdit(m_window.get());
        layout->addWidget(m_other);
        m_window->resize(500, 400);
        m_window->show();
        QApplication::setActiveWindow(m_window.get());
        m_grid->setFocus();
        ASSERT_TRUE(tovtest::PassPostedEvents());
    }

    std::shared_ptr<CKeysetRecordset> m_rs;
    std::unique_ptr<QWidget> m_window;
    QLineEdit* m_other = nullptr;
    std::unique_ptr<CRecordGrid> m_grid;
};

TEST_F(RecordGridTest, TypingFiresChangeForEveryKeyAndLeavingTheRowWritesIt) {
    AddRows({"Arnica", "Belladonna", "Colour"});
    Bind();
    std::vector<std::string> events;
    QObject::connect(m_grid.get(), &CRecordGrid::Change, [&] { events.push_back("Change"); });
    QObject::connect(m_grid.get(), &CRecordGrid::BeforeUpdate, [&](bool*) { events.push_back("BeforeUpdate"); });
    QObject::connect(m_grid.get(), &CRecordGrid::AfterUpdate, [&] { events.push_back("AfterUpdate"); });

    QLineEdit* editor = LineEditor(0, 2);
    ASSERT_NE(editor, nullptr);
    KeyClicks(editor, "abc");
    EXPECT_EQ(events, (std::vector<std::string>{"Change", "Change", "Change"}));
    EXPECT_TRUE(m_grid->IsDataChanged());
    EXPECT_EQ(Scalar("SELECT count(*) FROM tblCHAR WHERE Notes IS NOT NULL"), "0");

    ASSERT_TRUE(m_grid->SetRow(1));
    EXPECT_EQ(events, (std::vector<std::string>{"Change", "Change", "Change", "BeforeUpdate", "AfterUpdate"}));
    EXPECT_EQ(Scalar("SELECT Notes FROM tblCHAR WHERE CharName = 'Arnica'"), "abc");
    EXPECT_FALSE(m_grid->IsDataChanged());
    EXPECT_EQ(m_rs->GetAbsolutePosition(), 1) << "the recordset follows the grid";
}

// Ctrl+V pastes the clipboard's text into the current cell, as Ctrl+C copies the
// cell: on a stored row and on the new-row line, stored as if typed.
TEST_F(RecordGridTest, CtrlVPastesIntoTheCurrentCellAsCtrlCCopiesIt) {
    AddRows({"Arnica", "Belladonna"});
    Bind();
    const auto press = [this](int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::ControlModifier);
        QApplication::sendEvent(m_grid.get(), &event);
    };
    ASSERT_TRUE(m_grid->SetRow(0));
    m_grid->setCurrentIndex(m_grid->Model()->index(0, 1));
    QGuiApplication::clipboard()->clear();
    press(Qt::Key_C);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "Arnica");

    ASSERT_TRUE(m_grid->SetRow(1));
    m_grid->setCurrentIndex(m_grid->Model()->index(1, 2));
    press(Qt::Key_V);
    EXPECT_TRUE(m_grid->IsDataChanged());
    ASSERT_TRUE(m_grid->SetRow(0));
    EXPECT_EQ(Scalar("SELECT Notes FROM tblCHAR WHERE CharName = 'Belladonna'"), "Arnica");

    const int newLine = m_grid->Model()->rowCount() - 1;
    QGuiApplication::clipboard()->setText(QStringLiteral("Chamomilla"));
    ASSERT_TRUE(m_grid->SetRow(newLine));
    m_grid->setCurrentIndex(m_grid->Model()->index(newLine, 1));
    press(Qt::Key_V);
    ASSERT_TRUE(m_grid->Update());
    EXPECT_EQ(Scalar("SELECT count(*) FROM tblCHAR WHERE CharName = 'Chamomilla'"), "1");
}

// A click on the current cell, then typing at once or at any delay: the cell
// takes what was typed, on a row being renamed and on the new-row line.
TEST_F(RecordGridTest, WhatIsTypedAfterAClickOnTheCurrentCellIsWhatIsStored) {
    AddRows({"Birch"});
    BindTwoColumns();
    int i = 0;
    for (const tovtest::ClickTypeTiming& timing : tovtest::ClickAndTypeTimings()) {
        SCOPED_TRACE(timing.name);
        const QString rename = QStringLiteral("Beech") + QChar('A' + i++);
        ASSERT_TRUE(tovtest::ClickCurrentCellAndType(m_grid.get(), m_grid->Model()->index(0, 1), rename, timing));
        EXPECT_EQ(Scalar("SELECT group_concat(CharName) FROM tblCHAR WHERE CID = 1"), rename.toStdString());
        const QString added = QStringLiteral("Amber") + QChar('A' + i++);
        const int newLine = m_grid->Model()->rowCount() - 1;
        ASSERT_TRUE(tovtest::ClickCurrentCellAndType(m_grid.get(), m_grid->Model()->index(newLine, 1), added, timing));
        EXPECT_EQ(Scalar("SELECT count(*) FROM tblCHAR WHERE CharName = '" + added.toStdString() + "'"), "1");
    }
}

// In a grid fuller than its window, under a caption and with a horizontal
// scroll bar, the row being added or edited is in full view: the new-row line
// moved to and typed in, a refused new row after the view was scrolled away
// from it, and a row opened by a key after the same.
TEST_F(RecordGridTest, TheRowBeingAddedOrEditedIsInFullView) {
    enum class Way { TypeInNewLine, RefusedAfterScrolling, KeyAfterScrolling };
    const struct {
        const char* name;
        Way way;
    } ways[] = {
        {"typed on the new-row line", Way::TypeInNewLine},
        {"a new row refused after the view was scrolled away", Way::RefusedAfterScrolling},
        {"a key on the current row after the view was scrolled away", Way::KeyAfterScrolling},
    };
    std::vector<std::string> names;
    for (int i = 0; i < 80; ++i)
        names.push_back("Name " + std::to_string(1000 + i));
    AddRows(names);
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        BindTwoColumns();
        m_grid->SetCaption("Master Attribute List");
        m_grid->setColumnWidth(1, 300);
        m_grid->setColumnWidth(2, 400);
        QObject::connect(m_grid.get(), &CRecordGrid::Error, [](int, int* response) { *response = 0; });
        // The view lays its cells out from the event loop.
        for (int i = 0; i < 500 && !m_grid->horizontalScrollBar()->isVisible(); ++i)
            tovtest::RunEventsFor(10);
        ASSERT_TRUE(m_grid->horizontalScrollBar()->isVisible())
            << m_grid->horizontalHeader()->length() << " " << m_grid->viewport()->width();
        const int newLine = m_grid->Model()->rowCount() - 1;
        int row = newLine;
        switch (way.way) {
        case Way::TypeInNewLine:
            ASSERT_TRUE(m_grid->SetRow(newLine));
            tovtest::TypeInGrid(m_grid.get(), "Calendula");
            break;
        case Way::RefusedAfterScrolling:
            ASSERT_TRUE(m_grid->SetRow(newLine));
            tovtest::TypeInGrid(m_grid.get(), "Name 1000");   // taken
            m_grid->verticalScrollBar()->setValue(0);
            MouseClick(m_grid->viewport(), m_grid->visualRect(m_grid->Model()->index(0, 1)).center());
            ASSERT_EQ(m_grid->Row(), newLine) << "kept for correction";
            break;
        case Way::KeyAfterScrolling:
            row = 78;
            ASSERT_TRUE(m_grid->SetRow(row));
            m_grid->verticalScrollBar()->setValue(0);
            tovtest::TypeInGrid(m_grid.get(), "x");
            ASSERT_NE(m_grid->CellEditor(), nullptr);
            break;
        }
        ASSERT_TRUE(tovtest::PassPostedEvents());
        const QRect cell = m_grid->visualRect(m_grid->Model()->index(row, 1));
        EXPECT_TRUE(m_grid->viewport()->rect().contains(cell))
            << "the cell at " << cell.top() << ".." << cell.bottom() << ", the cells' room 0.."
            << m_grid->viewport()->height() - 1;
        EXPECT_GE(m_grid->horizontalHeader()->geometry().top(), m_grid->fontMetrics().height())
            << "the caption stays above the headers";
        EXPECT_LE(m_grid->horizontalHeader()->geometry().bottom(), m_grid->viewport()->geometry().top());
        m_grid->DiscardChanges();
    }
}

// The row selectors measure each mark once; they must be exactly as wide as a plain
// header over the same rows makes them: no mark, the new-row line's, a changed
// row's (among the rows a header measures and beyond them), and after a font change.
TEST_F(RecordGridTest, TheRowSelectorsAreAsWideAsAPlainHeaderMakesThem) {
    std::vector<std::string> names;
    for (int i = 0; i < 250; ++i)
        names.push_back("Name " + std::to_string(1000 + i));
    AddRows(names);
    Bind();
    QHeaderView plain(Qt::Vertical, m_grid.get());
    plain.setModel(m_grid->Model());
    const auto width = [](QHeaderView* header) { return header->sizeHint().width(); };
    EXPECT_EQ(width(m_grid->verticalHeader()), width(&plain));

    m_grid->SetAllowAddNew(true);
    EXPECT_EQ(m_grid->Model()->headerData(250, Qt::Vertical, Qt::DisplayRole).toString(), "*");
    EXPECT_EQ(width(m_grid->verticalHeader()), width(&plain));

    for (const int row : {3, 120}) {
        KeyClicks(LineEditor(row, 2), "x");
        ASSERT_TRUE(m_grid->IsDataChanged());
        EXPECT_FALSE(m_grid->Model()->headerData(row, Qt::Vertical, Qt::DisplayRole).toString().isEmpty());
        EXPECT_EQ(width(m_grid->verticalHeader()), width(&plain)) << row;
        KeyClick(m_grid->CellEditor(), Qt::Key_Escape);
        KeyClick(m_grid.get(), Qt::Key_Escape);
    }

    QFont larger = m_grid->font();
    larger.setPointSize(larger.pointSize() * 2);
    m_grid->setFont(larger);
    EXPECT_EQ(width(m_grid->verticalHeader()), width(&plain));
}

TEST_F(RecordGridTest, ABeforeUpdateThatCancelsKeepsTheRowChangedAndCurrent) {
    AddRows({"Arnica", "Belladonna"});
    Bind();
    bool refuse = true;
    QObject::connect(m_grid.get(), &CRecordGrid::BeforeUpdate, [&](bool* cancel) { *cancel = refuse; });
    KeyClicks(LineEditor(0, 2), "x");
    EXPECT_FALSE(m_grid->SetRow(1));
    EXPECT_EQ(m_grid->Row(), 0);
    EXPECT_TRUE(m_grid->IsDataChanged());
    EXPECT_EQ(m_grid->Model()->Text(0, 2), "x");
    EXPECT_EQ(Scalar("SELECT count(*) FROM tblCHAR WHERE Notes IS NOT NULL"), "0");
    refuse = false;
    EXPECT_TRUE(m_grid->Update());
    EXPECT_EQ(Scalar("SELECT Notes FROM tblCHAR WHERE CharName = 'Arnica'"), "x");
}

TEST_F(RecordGridTest, EscapeDiscardsTheCellThenTheRow) {
    AddRows({"Arnica"});
    Bind();
    QLineEdit* editor = LineEditor(0, 1);
    KeyClicks(editor, "zz");
    KeyClick(editor, Qt::Key_Escape);
    EXPECT_EQ(m_grid->Model()->Text(0, 1), "Arnica") << "Escape in the cell drops what was typed";

    editor = LineEditor(0, 1);
    editor->selectAll();
    KeyClicks(editor, "Arnika");
    KeyClick(editor, Qt::Key_Return);  // into the row, not yet stored
    ASSERT_TRUE(tovtest::PassPostedEvents());   // the delegate commits the cell from the event loop
    EXPECT_EQ(m_grid->Model()->Text(0, 1), "Arnika");
    EXPECT_TRUE(m_grid->IsDataChanged());
    KeyClick(m_grid.get(), Qt::Key_Escape);
    EXPECT_FALSE(m_grid->IsDataChanged());
    EXPECT_EQ(m_grid->Model()->Text(0, 1), "Arnica");
    EXPECT_EQ(Scalar("SELECT CharName FROM tblCHAR"), "Arnica");
}

TEST_F(RecordGridTest, ValueItemsShowTheTextAndStoreTheValue) {
    AddRows({"Arnica"});
    Bind();
    EXPECT_EQ(m_grid->Model()->Text(0, 4), "Colour");
    auto* combo = qobject_cast<QComboBox*>(OpenEditor(0, 4));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->currentText(), "Colour");
    combo->setCurrentIndex(0);
    emit combo->activated(0);
    ASSERT_TRUE(m_grid->Update());
    EXPECT_EQ(Scalar("SELECT ParentChar FROM tblCHAR"), "1");
    EXPECT_EQ(m_grid->Model()->Text(0, 4), "Organ-Meridian");
}

TEST_F(RecordGridTest, AButtonColumnReportsItsRowAndACheckBoxStoresABoolean) {
    AddRows({"Arnica", "Belladonna", "Colour"});
    Bind();
    int clickedColumn = -1;
    int clickedRow = -1;
    QObject::connect(m_grid.get(), &CRecordGrid::ButtonClick, [&](int column) {
        clickedColumn = column;
        clickedRow = m_grid->Row();
    });
    const QRect cell = m_grid->visualRect(m_grid->Model()->index(2, 5));
    MouseClick(m_grid->viewport(), cell.center());
    EXPECT_EQ(clickedColumn, 5);
    EXPECT_EQ(clickedRow, 2);

    ASSERT_TRUE(m_grid->Model()->setData(m_grid->Model()->index(2, 3), Qt::Checked, Qt::CheckStateRole));
    ASSERT_TRUE(m_grid->Update());
    EXPECT_EQ(Scalar("SELECT Required FROM tblCHAR WHERE CharName = 'Colour'"), "1");
}

TEST_F(RecordGridTest, TheNewRowLineAddsARowAndWriteFailuresComeAsGridErrors) {
    AddRows({"Arnica"});
    Bind();
    std::vector<std::string> events;
    std::vector<int> errors;
    QObject::connect(m_grid.get(), &CRecordGrid::BeforeInsert, [&](bool*) { events.push_back("BeforeInsert"); });
    QObject::connect(m_grid.get(), &CRecordGrid::OnAddNew, [&] {
        events.push_back("OnAddNew");
        m_grid->SetCellValue("Notes", CComVariant("new"));
    });
    QObject::connect(m_grid.get(), &CRecordGrid::AfterInsert, [&] { events.push_back("AfterInsert"); });
    QObject::connect(m_grid.get(), &CRecordGrid::Error, [&](int code, int* response) {
        errors.push_back(code);
        *response = 0;
    });
    ASSERT_EQ(m_grid->Model()->rowCount(), 2);  // one row and the new-row line
    QLineEdit* editor = LineEditor(1, 1);
    KeyClicks(editor, "Arnica");  // the name is taken already
    EXPECT_FALSE(m_grid->SetRow(0));
    EXPECT_EQ(errors, std::vector<int>{kGridErrorDuplicate});
    EXPECT_EQ(Scalar("SELECT count(*) FROM tblCHAR"), "1");

    m_grid->SetCellValue("CharName", CComVariant());
    EXPECT_FALSE(m_grid->Update());
    EXPECT_EQ(errors, (std::vector<int>{kGridErrorDuplicate, kGridErrorRequired}));

    m_grid->SetCellValue("CharName", CComVariant("Calendula"));
    ASSERT_TRUE(m_grid->SetRow(0));
    EXPECT_EQ(events, (std::vector<std::string>{"BeforeInsert", "OnAddNew", "AfterInsert"}));
    EXPECT_EQ(Scalar("SELECT Notes FROM tblCHAR WHERE CharName = 'Calendula'"), "new");
    EXPECT_EQ(m_grid->Model()->rowCount(), 3);

    bool ask = true;
    QObject::connect(m_grid.get(), &CRecordGrid::BeforeDelete, [&](bool* cancel) { *cancel = ask; });
    EXPECT_FALSE(m_grid->DeleteRow());
    ask = false;
    EXPECT_TRUE(m_grid->DeleteRow());
    EXPECT_EQ(Scalar("SELECT group_concat(CharName) FROM tblCHAR"), "Calendula");
}

// The ways a user leaves a row being added, each on an empty grid and on a grid
// with rows: the row is written, joins the rows, and an empty new-row line
// follows it.
TEST_F(RecordGridTest, ARowBeingAddedIsStoredWhicheverWayTheUserLeavesIt) {
    enum class Leave { ReturnInEditor, ReturnOnCell, TabInEditor, TabOnCell, Down, ClickBelow, ClickOtherRow, Focus,
                       Store };
    const struct {
        const char* name;
        Leave leave;
    } ways[] = {
        {"Return in the last column's editor", Leave::ReturnInEditor},
        {"Return on the last column", Leave::ReturnOnCell},
        {"Tab past the end in the editor", Leave::TabInEditor},
        {"Tab past the end", Leave::TabOnCell},
        {"Down", Leave::Down},
        {"a click below the rows", Leave::ClickBelow},
        {"a click on another row", Leave::ClickOtherRow},
        {"the focus to another control", Leave::Focus},
        {"closing (StorePendingRow)", Leave::Store},
    };
    for (const bool empty : {true, false}) {
        for (const auto& way : ways) {
            if (empty && way.leave == Leave::ClickOtherRow)
                continue;   // nothing else to click on
            SCOPED_TRACE(std::string(way.name) + (empty ? " on an empty grid" : " on a grid with rows"));
            ASSERT_EQ(Exec("DELETE FROM tblCHAR"), S_OK);
            if (!empty)
                AddRows({"Arnica", "Belladonna"});
            BindTwoColumns();
            const int rows = empty ? 0 : 2;
            std::vector<int> errors;
            QObject::connect(m_grid.get(), &CRecordGrid::Error, [&](int code, int* response) {
                errors.push_back(code);
                *response = 0;
            });
            const bool typedInEditors = way.leave == Leave::ReturnInEditor || way.leave == Leave::TabInEditor ||
                                        way.leave == Leave::ClickOtherRow || way.leave == Leave::Focus ||
                                        way.leave == Leave::Store;
            QLineEdit* notes = nullptr;
            if (typedInEditors) {
                // The name, then the notes in the last column.
                KeyClicks(LineEditor(rows, 1), "Calendula");
                notes = LineEditor(rows, 2);
                ASSERT_NE(notes, nullptr);
                KeyClicks(notes, "n");
            } else {
                // Typed and taken into the row; the cursor on the last column.
                m_grid->setCurrentIndex(m_grid->Model()->index(rows, 2));
                ASSERT_EQ(m_grid->SetCellValue("CharName", CComVariant("Calendula")), S_OK);
                ASSERT_EQ(m_grid->SetCellValue("Notes", CComVariant("n")), S_OK);
            }
            switch (way.leave) {
            case Leave::ReturnInEditor:
                KeyClick(notes, Qt::Key_Return);
                ASSERT_TRUE(tovtest::PassPostedEvents());   // the delegate ends the cell from the event loop
                break;
            case Leave::ReturnOnCell: KeyClick(m_grid.get(), Qt::Key_Return); break;
            case Leave::TabInEditor: KeyClick(notes, Qt::Key_Tab); break;
            case Leave::TabOnCell: KeyClick(m_grid.get(), Qt::Key_Tab); break;
            case Leave::Down: KeyClick(m_grid.get(), Qt::Key_Down); break;
            case Leave::ClickBelow: MouseClick(m_grid->viewport(), QPoint(5, m_grid->viewport()->height() - 3)); break;
            case Leave::ClickOtherRow:
                MouseClick(m_grid->viewport(), m_grid->visualRect(m_grid->Model()->index(0, 1)).center());
                break;
            case Leave::Focus:
                m_other->setFocus();
                ASSERT_TRUE(tovtest::PassPostedEvents());
                break;
            case Leave::Store: EXPECT_TRUE(m_grid->StorePendingRow()); break;
            }
            EXPECT_EQ(Scalar("SELECT Notes FROM tblCHAR WHERE CharName = 'Calendula'"), "n");
            EXPECT_FALSE(m_grid->IsDataChanged());
            EXPECT_EQ(m_grid->Model()->rowCount(), rows + 2) << "the row and an empty new-row line";
            EXPECT_TRUE(errors.empty());
            if (way.leave == Leave::ReturnInEditor || way.leave == Leave::ReturnOnCell ||
                way.leave == Leave::TabInEditor || way.leave == Leave::TabOnCell || way.leave == Leave::Down) {
                EXPECT_EQ(m_grid->Row(), rows + 1) << "on the new-row line after it";
            }
        }
    }
}

// A row being added that the database refuses stays as typed, and current, for
// correction, whichever way the user tried to leave it; corrected, it goes in.
TEST_F(RecordGridTest, ARefusedNewRowStaysForCorrectionAndNothingLeavesIt) {
    AddRows({"Arnica"});
    BindTwoColumns();
    std::vector<int> errors;
    QObject::connect(m_grid.get(), &CRecordGrid::Error, [&](int code, int* response) {
        errors.push_back(code);
        *response = 0;
    });
    m_grid->setCurrentIndex(m_grid->Model()->index(1, 2));
    ASSERT_EQ(m_grid->SetCellValue("CharName", CComVariant("Arnica")), S_OK);   // taken
    for (int key : {Qt::Key_Down, Qt::Key_Return, Qt::Key_Tab}) {
        m_grid->setCurrentIndex(m_grid->Model()->index(1, 2));
        KeyClick(m_grid.get(), key);
        EXPECT_EQ(m_grid->Row(), 1) << key;
    }
    m_other->setFocus();
    ASSERT_TRUE(tovtest::PassPostedEvents());
    EXPECT_FALSE(m_grid->StorePendingRow());
    EXPECT_EQ(errors.size(), 5u);
    for (int code : errors)
        EXPECT_EQ(code, kGridErrorDuplicate);
    EXPECT_TRUE(m_grid->IsDataChanged());
    EXPECT_EQ(m_grid->Model()->Text(1, 1), "Arnica") << "as typed";
    EXPECT_EQ(Scalar("SELECT count(*) FROM tblCHAR"), "1");

    m_grid->SetCellValue("CharName", CComVariant("Arnica 2"));
    EXPECT_TRUE(m_grid->StorePendingRow());
    EXPECT_EQ(Scalar("SELECT count(*) FROM tblCHAR"), "2");
}

// Another program changes or deletes the row while the user edits it: whichever
// way the user then leaves or stores the row, nothing is written over the other
// program's values; the grid tells so, with what is stored now and what was typed,
// and the row stays current showing what is stored, announced after the message.
// Typed again, it is stored.
TEST_F(RecordGridTest, AnotherProgramsChangeOfTheRowIsToldAndNeverWrittenOver) {
    enum class Leave { DownInEditor, SetRow, Update, Store };
    const struct {
        const char* name;
        Leave leave;
        bool deleted;
    } ways[] = {
        {"Down in the cell editor", Leave::DownInEditor, false},
        {"another row chosen", Leave::SetRow, false},
        {"Update", Leave::Update, false},
        {"closing (StorePendingRow)", Leave::Store, false},
        {"Down, the row deleted", Leave::DownInEditor, true},
    };
    const std::string changed =
        "Another program changed this record since it was shown here, so your change was not stored. "
        "The record now shows what is stored.\n\nNotes\nStored now: theirs\nYou typed: mine";
    const std::string deleted =
        "Another program deleted this record since it was shown here, so your change was not stored."
        "\n\nNotes\nYou typed: mine";
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        ASSERT_EQ(Exec("DELETE FROM tblCHAR"), S_OK);
        AddRows({"Arnica", "Belladonna"});
        BindTwoColumns();
        tovtest::ScriptedPrompter prompts;
        std::vector<std::string> events;
        QObject::connect(m_grid.get(), &CRecordGrid::Error, [&](int code, int*) {
            events.push_back("Error " + std::to_string(code) + " after " + std::to_string(prompts.Shown().size()));
        });
        QObject::connect(m_grid.get(), &CRecordGrid::RowColChange, [&](const QVariant&, int) {
            events.push_back("RowColChange on " + std::to_string(m_grid->Row()) + " showing '" +
                             m_grid->Model()->Text(m_grid->Row(), 2).toStdString() + "' after " +
                             std::to_string(prompts.Shown().size()));
        });
        QLineEdit* editor = LineEditor(0, 2);
        ASSERT_NE(editor, nullptr);
        KeyClicks(editor, "mine");

        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(m_path.c_str(), &other), SQLITE_OK);
        const char* sql = way.deleted ? "DELETE FROM tblCHAR WHERE CharName = 'Arnica'"
                                      : "UPDATE tblCHAR SET Notes = 'theirs' WHERE CharName = 'Arnica'";
        ASSERT_EQ(sqlite3_exec(other, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(other);

        prompts.ExpectMessageBox(IDOK, way.deleted ? deleted : changed);
        events.clear();
        switch (way.leave) {
        case Leave::DownInEditor: KeyClick(editor, Qt::Key_Down); break;
        case Leave::SetRow: EXPECT_FALSE(m_grid->SetRow(1)); break;
        case Leave::Update: EXPECT_FALSE(m_grid->Update()); break;
        case Leave::Store: EXPECT_TRUE(m_grid->StorePendingRow()) << "nothing is left pending"; break;
        }
        EXPECT_EQ(prompts.Pending(), 0u);
        const std::string shows = way.deleted ? "" : "theirs";
        EXPECT_EQ(events, (std::vector<std::string>{"Error 32 after 0",
                                                    "RowColChange on 0 showing '" + shows + "' after 1"}));
        EXPECT_FALSE(m_grid->IsDataChanged());
        EXPECT_EQ(m_grid->Row(), 0);
        EXPECT_EQ(m_rs->GetAbsolutePosition(), 0) << "the recordset stays with the grid";
        EXPECT_EQ(Scalar("SELECT group_concat(CharName || ':' || ifnull(Notes, '')) FROM tblCHAR"),
                  way.deleted ? "Belladonna:" : "Arnica:theirs,Belladonna:");
        if (way.deleted) {
            // The deleted record is no row of the grid any more: the row that
            // stays current is the next, which takes edits.
            ASSERT_EQ(m_rs->GetRecordCount(), 1);
            EXPECT_EQ(m_grid->Model()->Text(0, 1).toStdString(), "Belladonna");
            ASSERT_EQ(m_grid->SetCellValue("Notes", CComVariant("next")), S_OK);
            ASSERT_TRUE(m_grid->Update());
            EXPECT_EQ(Scalar("SELECT Notes FROM tblCHAR WHERE CharName = 'Belladonna'"), "next");
            continue;
        }
        ASSERT_EQ(m_grid->SetCellValue("Notes", CComVariant("mine again")), S_OK);
        ASSERT_TRUE(m_grid->Update());
        EXPECT_EQ(Scalar("SELECT Notes FROM tblCHAR WHERE CharName = 'Arnica'"), "mine again");
    }
}

// A click on another row while the current row's change meets another program's:
// the row clicked does not keep the selection colour, so only the row that stays
// current looks current. Rich-text notes are told by their words.
TEST_F(RecordGridTest, ARowClickedWhileTheChangeIsRefusedIsNotLeftSelected) {
    QLineEdit* editor = TypeInShownGrid({"Arnica", "Belladonna", "Calendula"}, 0, "{\\rtf1\\ansi mine\\par}");
    ASSERT_NE(editor, nullptr);
    OtherProgram("UPDATE tblCHAR SET Notes = 'theirs' WHERE CharName = 'Arnica'");
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "\nStored now: theirs\nYou typed: mine");
    // A mouse press and release on the third row, as the window system hands them over.
    QWidget* viewport = m_grid->viewport();
    const QPointF at(m_grid->visualRect(m_grid->Model()->index(2, 1)).center());
    const QPointF global(viewport->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &release);
    // What the click's handling posted runs.
    ASSERT_TRUE(tovtest::PassPostedEvents());
    EXPECT_EQ(prompts.Pending(), 0u);
    EXPECT_EQ(m_grid->Row(), 0);
    EXPECT_TRUE(m_grid->selectionModel()->isRowSelected(0, QModelIndex()));
    EXPECT_FALSE(m_grid->selectionModel()->isRowSelected(2, QModelIndex()));
}

// A record another program deleted between others: once the user has read why
// the change was not stored, the grid shows the records left, each in its row,
// and the cursor and the recordset stand on the row that took the deleted one's place.
TEST_F(RecordGridTest, ARecordAnotherProgramDeletedLeavesTheRowsAroundItAsStored) {
    QLineEdit* editor = TypeInShownGrid({"Arnica", "Belladonna", "Calendula", "Dahlia"}, 1, "mine");
    ASSERT_NE(editor, nullptr);
    OtherProgram("DELETE FROM tblCHAR WHERE CharName = 'Belladonna'");
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "Another program deleted this record");
    KeyClick(editor, Qt::Key_Down);
    ASSERT_TRUE(tovtest::PassPostedEvents());
    EXPECT_EQ(prompts.Pending(), 0u);
    ASSERT_EQ(m_grid->Model()->rowCount(), 4) << "three records and the new-row line";
    std::vector<std::string> shown;
    for (int row = 0; row < 3; ++row)
        shown.push_back(m_grid->Model()->Text(row, 1).toStdString());
    EXPECT_EQ(shown, (std::vector<std::string>{"Arnica", "Calendula", "Dahlia"}));
    EXPECT_EQ(m_grid->Row(), 1);
    EXPECT_EQ(m_rs->GetAbsolutePosition(), 1);
    EXPECT_TRUE(m_grid->selectionModel()->isRowSelected(1, QModelIndex()));
    EXPECT_FALSE(m_grid->selectionModel()->isRowSelected(2, QModelIndex()));
}

// Delete on a row another program deleted since it was shown: it is gone, as the
// user wanted, and the user is told so in those words; the rows left show.
TEST_F(RecordGridTest, DeleteOnARowAnotherProgramDeletedSaysSoAndTheRowGoes) {
    AddRows({"Arnica", "Belladonna"});
    BindTwoColumns();
    m_grid->setFocus();
    ASSERT_TRUE(m_grid->SetRow(0));
    m_grid->selectRow(0);
    OtherProgram("DELETE FROM tblCHAR WHERE CharName = 'Arnica'");
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, kDeletedBehindText);
    KeyClick(m_grid.get(), Qt::Key_Delete);
    EXPECT_EQ(prompts.Pending(), 0u);
    ASSERT_EQ(prompts.Shown().size(), 1u);
    EXPECT_EQ(prompts.Shown()[0].text, kDeletedBehindText);
    ASSERT_EQ(m_rs->GetRecordCount(), 1);
    EXPECT_EQ(m_grid->Model()->Text(0, 1).toStdString(), "Belladonna");
    EXPECT_EQ(Scalar("SELECT group_concat(CharName) FROM tblCHAR"), "Belladonna");
}

// Whatever shows the grid's current row hears of every other row that comes under
// the cursor: after a delete, a requery, a new binding, a new row written in
// place and a discarded edit.
TEST_F(RecordGridTest, AnotherRowUnderTheCursorIsAnnouncedAsARowChange) {
    AddRows({"Arnica", "Belladonna", "Colour"});
    Bind();
    std::vector<std::string> shown;   // the row the cursor stands on at each announcement
    QObject::connect(m_grid.get(), &CRecordGrid::RowColChange, [&](const QVariant&, int) {
        shown.push_back(m_rs->IsEOF() ? std::string("new line") : m_grid->Model()->Text(m_grid->Row(), 1).toStdString());
    });
    ASSERT_TRUE(m_grid->SetRow(1));
    shown.clear();
    bool ask = false;
    QObject::connect(m_grid.get(), &CRecordGrid::BeforeDelete, [&](bool* cancel) { *cancel = ask; });
    ASSERT_TRUE(m_grid->DeleteRow());
    EXPECT_EQ(shown, std::vector<std::string>{"Colour"}) << "the next row moved under the cursor";
    ASSERT_TRUE(m_grid->DeleteRow());
    EXPECT_EQ(shown, (std::vector<std::string>{"Colour", "new line"}));

    shown.clear();
    ASSERT_TRUE(m_grid->SetRow(0));
    shown.clear();
    ASSERT_EQ(CCommand().Execute(m_session, "UPDATE tblCHAR SET CharName = 'Zeta' WHERE CharName = 'Arnica'"), S_OK);
    ASSERT_EQ(CCommand().Execute(m_session, "INSERT INTO tblCHAR (CharName) VALUES ('Aconite')"), S_OK);
    m_grid->Requery();
    EXPECT_EQ(shown, std::vector<std::string>{}) << "the same row stays under the cursor";
    m_grid->SetRecordset(m_rs, m_grid->GetColumns());
    EXPECT_EQ(shown.size(), 1u) << "a new binding always tells";

    QLineEdit* editor = LineEditor(0, 2);
    shown.clear();
    KeyClicks(editor, "x");
    m_grid->DiscardChanges();
    EXPECT_EQ(shown.size(), 1u) << "the row shows its stored values again";

    editor = LineEditor(m_grid->Model()->rowCount() - 1, 1);
    shown.clear();
    KeyClicks(editor, "Dill");
    ASSERT_TRUE(m_grid->Update());
    EXPECT_EQ(shown, std::vector<std::string>{"Dill"}) << "the new row, written where it was typed";
}

// A requery finds the chosen row again by its key: rows another program added or
// deleted before it move it, and it stays chosen. When the chosen row itself is
// gone, no other row is chosen in its place: none is current, the recordset stands
// before its first row, and whatever shows the current row hears so.
TEST_F(RecordGridTest, ARequeryKeepsTheChosenRowByItsKeyAndChoosesNoneForOneThatIsGone) {
    AddRows({"Arnica", "Belladonna", "Colour", "Dahlia"});
    Bind();
    ASSERT_TRUE(m_grid->SetRow(2));
    int announced = 0;
    QObject::connect(m_grid.get(), &CRecordGrid::RowColChange, [&](const QVariant&, int) { ++announced; });
    const auto currentName = [&] { return m_grid->Model()->Text(m_grid->Row(), 1).toStdString(); };

    OtherProgram("DELETE FROM tblCHAR WHERE CharName = 'Arnica'");
    m_grid->Requery();
    EXPECT_EQ(currentName(), "Colour");
    EXPECT_EQ(m_grid->Row(), 1);
    EXPECT_EQ(announced, 0);

    OtherProgram("DELETE FROM tblCHAR WHERE CharName = 'Colour'");
    m_grid->Requery();
    EXPECT_EQ(m_grid->Row(), -1) << "Dahlia, in its place, is not the row chosen";
    EXPECT_TRUE(m_rs->IsBOF());
    EXPECT_EQ(announced, 1);
    EXPECT_FALSE(m_grid->selectionModel()->hasSelection());

    // The user chooses again.
    ASSERT_TRUE(m_grid->SetRow(1));
    EXPECT_EQ(currentName(), "Dahlia");
    EXPECT_EQ(Scalar("SELECT group_concat(CharName) FROM tblCHAR"), "Belladonna,Dahlia");
}

// The chosen row is the grid's, wherever the recordset was moved by the code
// around it (a clone-free lookup, a write on another row): a requery that finds
// it keeps it, and does not take a row the recordset stood on for the chosen one.
TEST_F(RecordGridTest, ARequeryKeepsTheGridsChosenRowWhereverTheRecordsetStands) {
    AddRows({"Arnica", "Belladonna", "Colour", "Dahlia"});
    Bind();
    ASSERT_TRUE(m_grid->SetRow(2));
    const auto currentName = [&] { return m_grid->Model()->Text(m_grid->Row(), 1).toStdString(); };
    ASSERT_TRUE(SUCCEEDED(m_rs->MoveTo(0)));
    m_grid->Requery();
    EXPECT_EQ(m_grid->Row(), 2);
    EXPECT_EQ(currentName(), "Colour");
    EXPECT_EQ(m_rs->GetKey(), m_rs->GetKeyAt(2)) << "the recordset follows the chosen row";
}

TEST_F(RecordGridTest, TheDataControlMovesTheGrid) {
    AddRows({"Arnica", "Belladonna", "Colour"});
    Bind();
    CDataControl control;
    control.SetGrid(m_grid.get());
    EXPECT_EQ(control.PositionText(), "Row 1 of 3");
    control.MoveLast();
    EXPECT_EQ(control.PositionText(), "Row 3 of 3");
    control.MovePrevious();
    EXPECT_EQ(m_grid->Row(), 1);
    control.MoveNext();
    control.MoveNext();
    EXPECT_EQ(m_grid->Row(), 2) << "next stops at the last row";
    control.MoveFirst();
    EXPECT_EQ(control.PositionText(), "Row 1 of 3");
}

// A row the view wants while another program holds the database is not waited
// for: it is shown blank, not kept so, and the grid paints again by itself and
// reads it once the lock is gone.
int g_lockWaits = 0;
TEST_F(RecordGridTest, TheViewDoesNotWaitForAnotherProgramsLockAndReadsTheRowOnceItIsGone) {
    std::vector<std::string> names;
    for (int i = 0; i < 60; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "Item %02d", i);
        names.push_back(name);
    }
    AddRows(names);
    Bind();
    ASSERT_TRUE(tovtest::PassPostedEvents());
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(m_path.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    SetDatabaseWaitHook([] { ++g_lockWaits; });
    const QModelIndex below = m_grid->Model()->index(50, 1);   // not shown yet, so not read
    const QString whileLocked = m_grid->Model()->data(below, Qt::DisplayRole).toString();
    const int waits = g_lockWaits;
    SetDatabaseWaitHook(nullptr);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(whileLocked, "");
    EXPECT_EQ(waits, 0) << "the view waited for the lock";

    int paints = 0;
    struct PaintCounter : QObject {
        int* count;
        explicit PaintCounter(int* c) : count(c) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint)
                ++*count;
            return false;
        }
    } counter(&paints);
    m_grid->viewport()->installEventFilter(&counter);
    tovtest::WaitUntil([&] { return paints > 0; });
    m_grid->viewport()->removeEventFilter(&counter);
    EXPECT_GT(paints, 0) << "the grid did not paint again";
    EXPECT_EQ(m_grid->Model()->data(below, Qt::DisplayRole).toString(), "Item 50");
}

TEST_F(RecordGridTest, TwoHundredRowsPrintWithHeaderAndColumnHeadersOnEveryPage) {
    if (pdftools::Tool("pdfinfo").empty() || pdftools::Tool("pdftotext").empty())
        GTEST_SKIP() << "poppler-utils are not installed";
    std::vector<std::string> names;
    for (int i = 0; i < 200; ++i)
        names.push_back("Attribute " + std::to_string(1000 + i));
    AddRows(names);
    Bind();
    m_grid->SetCaption("Master Attribute List");
    EXPECT_GE(m_grid->horizontalHeader()->y(), m_grid->fontMetrics().height()) << "the caption is above the headers";
    CRecordGridPrint job;
    job.m_pGrid = m_grid.get();
    job.m_strTitle = "Attributes";
    job.m_strPageHead = "Tovric Item Database -- Attribute List";
    job.m_strPageFooter = m_path + "\t\tPage \\p";
    const std::string pdf = AppFile("grid.pdf");
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectPrint("", pdf);
    job.PrintData(CRecordGridPrint::kAllRows);

    const int pages = pdftools::PdfPages(pdf);
    ASSERT_GE(pages, 3);
    for (int page = 1; page <= pages; ++page) {
        const std::string text = pdftools::PdfText(pdf, page);
        EXPECT_NE(text.find("Tovric Item Database -- Attribute List"), std::string::npos) << page;
        EXPECT_NE(text.find("Master Attribute List"), std::string::npos) << page;
        EXPECT_NE(text.find("Attribute Name"), std::string::npos) << page;
        EXPECT_NE(text.find("Parent Attribute"), std::string::npos) << page;
        EXPECT_NE(text.find("Page " + std::to_string(page)), std::string::npos) << page;
        EXPECT_EQ(text.find("CID"), std::string::npos) << "hidden columns do not print";
    }
    EXPECT_NE(pdftools::PdfText(pdf, 3).find("Page 3"), std::string::npos);
    EXPECT_NE(pdftools::PdfText(pdf, 1).find("Colour"), std::string::npos) << "cells print as shown";

    // The selection only.
    m_grid->selectionModel()->clearSelection();
    m_grid->selectRow(4);
    const std::string selected = AppFile("selected.pdf");
    prompts.ExpectPrint("", selected);
    job.PrintData(CRecordGridPrint::kSelectedRows);
    ASSERT_EQ(pdftools::PdfPages(selected), 1);
    const std::string text = pdftools::PdfText(selected, 1);
    EXPECT_NE(text.find("Attribute 1004"), std::string::npos);
    EXPECT_EQ(text.find("Attribute 1005"), std::string::npos);
}

// A printed cell keeps to its column: its line breaks start new lines, words
// past the column's width go on the next line, a word wider than the column is
// broken; the row is as tall as its lines, and the next row starts below them.
TEST_F(RecordGridTest, APrintedCellBreaksItsLinesWithinItsColumn) {
    if (pdftools::Tool("pdftotext").empty())
        GTEST_SKIP() << "poppler-utils are not installed";
    const struct {
        const char* name;
        std::string notes;
        const char* first;   // a word of its first line
        const char* last;    // a word that must come below it
    } cells[] = {
        {"a line break", "Arnica line\r\nBruises line", "Arnica", "Bruises"},
        {"words wider than the column", "Wide " + std::string(60, 'w') + " words go on the next line", "Wide", "next"},
        {"one word wider than the column", "Long" + std::string(90, 'x') + "End", "Long", "End"},
    };
    for (const auto& cell : cells) {
        SCOPED_TRACE(cell.name);
        ASSERT_EQ(Exec("DELETE FROM tblCHAR"), S_OK);
        AddRows({"A cell", "Below"});
        ASSERT_EQ(CCommand().Execute(m_session, "UPDATE tblCHAR SET Notes = ? WHERE CharName = 'A cell'",
                                     {CDBValue::Text(cell.notes)}),
                  S_OK);
        Bind();
        m_grid->setColumnWidth(2, 120);
        CRecordGridPrint job;
        job.m_pGrid = m_grid.get();
        const std::string pdf = AppFile("cells.pdf");
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectPrint("", pdf);
        job.PrintData(CRecordGridPrint::kAllRows);
        ASSERT_EQ(pdftools::PdfPages(pdf), 1);

        const std::vector<pdftools::PdfWord> words = pdftools::PdfWords(pdf, 1);
        const auto find = [&](const std::string& part) -> const pdftools::PdfWord* {
            for (const pdftools::PdfWord& w : words)
                if (w.text.find(part) != std::string::npos)
                    return &w;
            return nullptr;
        };
        const pdftools::PdfWord* column = find("Notes");      // the column's heading at its left edge
        const pdftools::PdfWord* next = find("Required");     // the next column's
        const pdftools::PdfWord* first = find(cell.first);
        const pdftools::PdfWord* last = find(cell.last);
        const pdftools::PdfWord* below = find("Below");
        ASSERT_TRUE(column && next && first && last && below);
        for (const pdftools::PdfWord& w : words) {
            if (w.yMin < first->yMin - 1 || w.yMin >= below->yMin || w.xMin < column->xMin - 1)
                continue;   // not a word of the cell
            if (w.xMin < next->xMin) {
                EXPECT_LE(w.xMax, next->xMin + 0.5) << w.text << " runs past its column";
            }
        }
        EXPECT_GT(last->yMin, first->yMax - 0.5) << cell.last << " is not on a line below " << cell.first;
        EXPECT_GE(below->yMin, last->yMax - 0.5) << "the next row overlaps the cell";
    }
}

TEST_F(RecordGridTest, ThePreviewDrawsThePagesUnderItsCaption) {
    AddRows({"Arnica", "Belladonna"});
    Bind();
    CRecordGridPrint job;
    job.m_pGrid = m_grid.get();
    job.m_strPreviewCaption = "Tovric Master Item List";
    QString title;
    tovtest::WhenModal([&](QWidget* preview) {
        title = preview->windowTitle();
        preview->close();
    });
    job.PrintPreview(CRecordGridPrint::kAllRows);
    EXPECT_EQ(title, "Tovric Master Item List");
    EXPECT_GT(job.GetRowsPerPage(), 2) << "the pages were laid out for the preview";
}

// The preview's Print, once its print dialog chose a PDF file, writes it as the
// print command does: a printed list is its owner's alone.
TEST_F(RecordGridTest, PrintingFromThePreviewWritesAFileForItsOwnerAlone) {
    AddRows({"Arnica", "Belladonna"});
    Bind();
    CRecordGridPrint job;
    job.m_pGrid = m_grid.get();
    const std::string pdf = AppFile("preview.pdf");
    const mode_t umaskBefore = ::umask(022);
    tovtest::WhenModal([&](QWidget* window) {
        auto* preview = dynamic_cast<QPrintPreviewDialog*>(window);
        ASSERT_NE(preview, nullptr);
        preview->printer()->setOutputFormat(QPrinter::PdfFormat);
        preview->printer()->setOutputFileName(QString::fromStdString(pdf));
        auto* pages = preview->findChild<QPrintPreviewWidget*>();
        ASSERT_NE(pages, nullptr);
        pages->print();
        preview->accept();
    });
    job.PrintPreview(CRecordGridPrint::kAllRows);
    ::umask(umaskBefore);
    struct stat st {};
    ASSERT_EQ(::stat(pdf.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(tovtest::ReadFile(pdf).find("%%EOF"), std::string::npos);
}

}  // namespace
