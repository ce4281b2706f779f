// CGridListDialog: what the item list and the attribute list share - a modal dialog
// with a menu, one grid filling it over its own reading of a table, a hidden record
// navigator, the Record menu (first, previous, next, last), the grid's printing, and
// the messages of the list form: TovricEscMsg drops the grid's pending row,
// TovricNewSourceMsg reads the rows again. m_bChanged rises with every change the
// grid writes; the list form reads it after the dialog closes. Closing writes the
// row being typed first; a row that is refused keeps the dialog open.
#pragma once

#include "item_editor/GridPrinting.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/WindowMessages.h"
#include "widgets/RecordGrid.h"

#include <memory>
#include <string>
#include <vector>

class CDataControl;
class CItemModel;
class QMenu;
class QMenuBar;

class CGridListDialog : public CMessageTarget<CDialog> {
    Q_OBJECT
public:
    CGridListDialog(UINT templateId, CItemModel& model, int gridId, int navigatorId, const char* pageHead,
                    QWidget* parent);
    ~CGridListDialog() override;

    bool OnInitDialog() override;
    LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnPageSetup();

    CRecordGrid* Grid() const { return m_pGrid; }
    QMenuBar* MenuBar() const { return m_pMenu; }
    bool m_bChanged = false;

    void done(int result) override;

protected:
    // The query and the columns of the grid.
    virtual std::string Query() const = 0;
    virtual std::vector<GridColumn> Columns() const = 0;
    void OpenRecordset();
    // The first menu, then the Record menu after it.
    QMenu* AddMenu(const char* title);
    void AddRecordMenu();
    // The current row's key (0 on the new-row line) and the text of one of its cells.
    long RowKey() const;
    std::string RowText(int column) const;

    CItemModel& m_model;
    QMenuBar* m_pMenu;
    CRecordGrid* m_pGrid;
    CDataControl* m_pDataControl;
    std::shared_ptr<CKeysetRecordset> m_pRecordset;
    CEditorGridPrint m_print;
};
