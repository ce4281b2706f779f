// The item editor's test fixture: a small item database (the item store's fixture
// with six items of its own and their links) in the test's application folder, and
// the editor started on it in process.
#pragma once

#include "item_editor/MainFrame.h"
#include "item_editor/MainListForm.h"
#include "item_editor/TabsForm.h"
#include "item_editor/TovcatalogApp.h"
#include "platform/data/KeysetRecordset.h"
#include "store/item/ItemModel.h"
#include "store/item/tests/ItemFixture.h"
#include "testing/DatabaseFixture.h"
#include "testing/ScriptedPrompter.h"
#include "testing/TestEnvironment.h"
#include "testing/WhenModal.h"
#include "widgets/RecordGrid.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QLineEdit>

#include <functional>
#include <memory>
#include <string>

// The first row of `grid` whose cell in `column` shows `text`; -1 when none.
inline int RowShowing(const CRecordGrid* grid, int column, const std::string& text) {
    for (int row = 0; row < grid->Model()->rowCount(); ++row)
        if (grid->Model()->Text(row, column).toStdString() == text)
            return row;
    return -1;
}

class ItemEditorTest : public tovtest::TovricTest {
protected:
    void SetUp() override {
        TovricTest::SetUp();
        m_path = AppFile("item.mdb");
        itemfixture::ItemFixtureOptions options;
        options.items = 0;
        ASSERT_EQ(itemfixture::MakeItemDatabase(m_path, options), S_OK);
        tovtest::ExecOnDatabase(m_path,
                       "INSERT INTO tblITEM (IID, ItemName, Relevance) VALUES (1, 'Arnica', 3.0), "
                       "(2, 'Belladonna', NULL), (3, 'O''Brien', 5.0), (4, '%Percent', 5.0), "
                       "(5, '50% Solution', 5.0), (6, 'Ob_served', 5.0);"
                       "INSERT INTO tblDESCR (IID, CID, CSID) VALUES (2, 9, 20), (2, 5, 11), (1, 9, 21);");
    }
    void TearDown() override {
        m_app.reset();
        TovricTest::TearDown();
    }

    // Starts the editor on the test's database, with no prompt expected.
    void Start() {
        tovtest::ScriptedPrompter prompts;
        m_app = std::make_unique<CTovcatalogApp>();
        ASSERT_TRUE(m_app->InitInstance(m_path));
        ASSERT_TRUE(m_app->GetItemModel()->IsValid());
    }
    CMainFrame* Frame() const { return m_app->GetMainFrame(); }
    CMainListForm* List() const { return Frame()->ListForm(); }
    CRecordGrid* Grid() const { return List()->Grid(); }
    CItemModel* Model() const { return m_app->GetItemModel(); }
    std::string CurrentName() const { return Grid()->Model()->Text(Grid()->Row(), 1).toStdString(); }
    CTabsForm* Tabs() const { return Frame()->TabsForm(); }
    CItemDetailDlg* Details() const { return Tabs()->DetailsPage(); }
    CNotesDialog* Notes() const { return Tabs()->NotesPage(); }
    // The search finds the first name starting with the prefix.
    void Select(const char* prefix) {
        List()->SearchEdit()->setText(QString::fromUtf8(prefix));
        List()->OnSearch();
    }
    // Runs the command's modal dialog; `action` drives it and closes it, or the
    // dialog is closed after it: with the answer `closeWith`, else as its close
    // box closes it.
    void RunDialog(int command, const std::function<void(QWidget*)>& action, int closeWith = 0) {
        bool ran = false;
        tovtest::WhenModal([&](QWidget* modal) {
            action(modal);
            ran = true;
            if (!modal->isVisible())
                return;
            if (closeWith != 0)
                static_cast<QDialog*>(modal)->done(closeWith);
            else
                modal->close();
        });
        Frame()->FindAction(command)->trigger();
        EXPECT_TRUE(ran);
    }

    // Opens the name cell of a row (the new-row line: GetRecordCount()).
    QLineEdit* NameEditor(int row) {
        Grid()->SetRow(row);
        const QModelIndex index = Grid()->Model()->index(row, 1);
        Grid()->setCurrentIndex(index);
        Grid()->edit(index);
        return qobject_cast<QLineEdit*>(Grid()->CellEditor());
    }
    int NewLine() const { return static_cast<int>(List()->Recordset()->GetRecordCount()); }

    std::string m_path;
    std::unique_ptr<CTovcatalogApp> m_app;
};

