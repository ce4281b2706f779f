// CItemStoreDialogs: the item export and import dialogs (ItemTransferDialog.h) and
// the new-item wizard (NewItemWizard.h) as the item store runs them. Programs
// install them at their start with InstallItemStoreDialogs.
#pragma once

#include "store/item/ItemDialogs.h"

class CItemStoreDialogs final : public IItemDialogs {
public:
    bool RunExport(CItemModel& model, int showOptions) override;
    int RunImport(CItemModel& model, int showOptions) override;
    bool RunNewItemWizard(CItemDatabase& db, CItem& item) override;
};

// Installs one CItemStoreDialogs for the life of the process.
void InstallItemStoreDialogs();
