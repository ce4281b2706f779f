/*
 * Runs the export dialog, the import dialog and the new-item wizard modally, and turns how each
 * ended into the result the item store's dialog interface expects.
 */
#include "store/itemdlg/ItemStoreDialogs.h"

#include "platform/ui/Prompter.h"
#include "platform/ui/StringTable.h"
#include "store/itemdlg/ItemTransferDialog.h"
#include "store/itemdlg/NewItemWizard.h"

// Any end but Cancel counts as done.
bool CItemStoreDialogs::RunExport(CItemModel& model, int showOptions) {
    CItemExportDialog dialog(&model, showOptions);
    return dialog.DoModal() != IDCANCEL;
}

int CItemStoreDialogs::RunImport(CItemModel& model, int showOptions) {
    CItemImportDialog dialog(&model, showOptions);
    // Cancel at the first file, or a file refused, and there is nothing to show.
    if (!dialog.OpenStartSource())
        return 0;
    // The dialog's own result is ignored: m_nImportResult is set to 1 only by a merge that
    // succeeded.
    dialog.DoModal();
    return dialog.m_nImportResult;
}

bool CItemStoreDialogs::RunNewItemWizard(CItemDatabase& db, CItem& item) {
    CWizardSheet sheet(&db, &item, AFX_IDS_APP_TITLE);
    if (sheet.DoModal() != ID_WIZFINISH)
        return false;
    // With the item in, the message depends on whether its states went in too; a missing state
    // only asks the user to check the data.
    if (sheet.m_bItemAdded) {
        // States another program deleted meanwhile: the wizard said what went in.
        if (sheet.m_bStatesGone && !sheet.m_bStatesAdded)
            return true;
        AfxMessageBox(sheet.m_bStatesAdded ? "New item successfully added to database."
                                           : "The new item was added to database, but there was a problem with the "
                                             "operation. Please run the item editor to verify data.",
                      MB_OK);
        return true;
    }
    AfxMessageBox("An database error occured when inserting this item. Data was not saved.", MB_OK);
    return false;
}

void InstallItemStoreDialogs() {
    // Built once on the first call and kept until the process ends, so the pointer given to
    // SetItemDialogs stays valid.
    static CItemStoreDialogs dialogs;
    SetItemDialogs(&dialogs);
}
