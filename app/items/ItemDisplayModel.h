// CItemDisplayModel: the main program's item model, the item database with what the
// item-testing windows display of it. For now it displays nothing; it runs the main
// frame's item database commands.
//
// Contract:
//  - OnOpenItemDatabase asks "Opening a new item database will clear session,
//    items and hold trays. Continue?"; on Yes it clears the session (without the
//    save question; nothing happens when the session refuses, during a probe
//    contact), lets the user choose a file and opens it: on success its path goes
//    to the ini file and the observers hear CNewItemDatabaseCmd, on failure "Failed
//    to open new database." is shown. No, Cancel or no file leave everything.
//  - OnImportItems refuses an item database that is not open and valid with a
//    message; else it runs the import dialog and, when items came in, the observers
//    hear CNewItemDatabaseCmd.
//  - ShowItemInfo shows the data sheet of the first selected item entry over
//    `parent`; its update enables it exactly when there is one.
//  - Every message box and dialog runs with the test keys off.
#pragma once

#include "app/core/NotifyCommands.h"
#include "store/item/ItemModel.h"

#include <functional>

class CCmdUI;
class QWidget;

// The item database was opened anew or items were imported into it.
class CNewItemDatabaseCmd : public CNotifyCmd<0x2057> {};

class CItemDisplayModel : public CItemModel {
public:
    // `clearSession` clears the session without asking and answers 1 when it did.
    void OnOpenItemDatabase(const std::function<int()>& clearSession);
    void OnImportItems();
    void ShowItemInfo(QWidget* parent);
    void OnUpdateShowItemInfo(CCmdUI* cmdUI) const;

    // The item of the first selected entry that is an item; 0 for none. Nothing is
    // displayed yet, so nothing is selected.
    virtual long GetFirstSelectedItemId() const { return 0; }
};
