#include "app/items/ItemDisplayModel.h"

#include "app/core/TestKeys.h"
#include "platform/ui/Prompter.h"
#include "store/itemdlg/RemedyViewDlg.h"
#include "widgets/CmdUI.h"

#include <string>

void CItemDisplayModel::OnOpenItemDatabase(const std::function<int()>& clearSession) {
    CTestKeysOff keysOff;
    if (AfxMessageBox("Opening a new item database will clear session, items and hold trays. Continue?",
                      MB_YESNOCANCEL) != IDYES)
        return;
    // The session's traces and trays name items of the database that goes.
    if (clearSession() != 1)
        return;
    const std::string path = FileDialog();
    if (path.empty())
        return;
    if (!InitModel(path)) {
        AfxMessageBox("Failed to open new database.", MB_OK | MB_ICONERROR);
        return;
    }
    WriteIniFile();
    CNewItemDatabaseCmd opened;
    NotifyObservers(nullptr, &opened);
}

void CItemDisplayModel::OnImportItems() {
    CTestKeysOff keysOff;
    if (!IsValid()) {
        AfxMessageBox("There is no open and/or valid item database. Please open an Tovric item database.",
                      MB_OK | MB_ICONERROR);
        return;
    }
    if (ImportItems(0) == 0)
        return;
    CNewItemDatabaseCmd imported;
    NotifyObservers(nullptr, &imported);
}

void CItemDisplayModel::ShowItemInfo(QWidget* parent) {
    const long iid = GetFirstSelectedItemId();
    if (iid == 0)
        return;
    CTestKeysOff keysOff;
    CRemedyViewDlg sheet(this, iid, parent);
    sheet.DoModal();
}

void CItemDisplayModel::OnUpdateShowItemInfo(CCmdUI* cmdUI) const { cmdUI->Enable(GetFirstSelectedItemId() != 0); }
