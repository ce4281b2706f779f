// The dialogs the item store runs but does not build: the item export and import
// dialogs and the new-item wizard belong to the item dialogs, which sit on top of
// this store. A program installs them once at its start (SetItemDialogs);
// CItemModel::ExportItems and ImportItems and CItemDatabase::NewItemWizard run
// them through this interface.
//
// Contract: with none installed nothing is shown and each answers as cancelled
// (ExportItems false, ImportItems 0, NewItemWizard false). The caller of
// SetItemDialogs keeps the installed object alive until it is replaced.
#pragma once

class CItem;
class CItemDatabase;
class CItemModel;

class IItemDialogs {
public:
    virtual ~IItemDialogs() = default;
    // The export dialog on `model`; false only when it ended with Cancel.
    virtual bool RunExport(CItemModel& model, int showOptions) = 0;
    // The import dialog on `model`; the last import's result, 0 when none ran.
    virtual int RunImport(CItemModel& model, int showOptions) = 0;
    // The new-item wizard for `item` of `db`, with the outcome told to the user;
    // true when the item row went in.
    virtual bool RunNewItemWizard(CItemDatabase& db, CItem& item) = 0;
};

// The installed dialogs; null when none are.
IItemDialogs* GetItemDialogs();
// Installs the dialogs (null removes them) and returns those installed before.
IItemDialogs* SetItemDialogs(IItemDialogs* dialogs);
