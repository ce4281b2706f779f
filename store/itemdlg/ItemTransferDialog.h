// The item export and import dialogs: "Tovric Item Export" writes chosen items of
// an item database, with their links and optionally the attribute-state tree, into
// a new item database file; "Tovric Item Import" opens another item database file
// and merges chosen items of it into the caller's database. CItemModel::ExportItems
// and ImportItems run them (through CItemStoreDialogs); the merge is
// CItemModel::MergeDatabase.
//
// Both work on a source model of their own (a second model on the caller's file
// for the export, the chosen file for the import), list its items by name and let
// the user select them by hand or by attribute states (Select Attributes: the
// items carrying every chosen state). Each item's marked flag follows its row's
// selection.
//
// Contract:
//  - The dialogs own their models for their whole life; the caller's model is
//    borrowed. Rows find their item again by IID in the source model, so a row
//    never reaches an item the model has freed.
//  - `showOptions` 0 hides check box 4071 and every merge takes the attribute-state
//    tree along; 1 shows it and its state decides.
//  - While a merge runs the dialog takes no input and refuses to close: the merge
//    works on its models.
//  - The export's destination comes from CItemModel::CreateNewDatabase, which
//    refuses any database this program holds open; the dialog adds no check.
//  - A source file chosen (at the import's start, with Browse, or by Import All
//    without a source) is read and checked whole before anything else: a refused
//    file is said in one box that also says nothing changed, and the source
//    listed before stays. The import's first file is chosen and read before the
//    dialog is shown (OpenStartSource); Cancel there or a refused file and the
//    dialog is never shown. m_nImportResult is 1 once a merge ran (0 until
//    then): a later merge refused whole (a source whose attributes would make
//    the tree endless) does not hide from the caller that the file has changed.
//  - "Total items" counts the rows of the source's item table that no item can
//    stand for (m_nRowsWithoutIdentifier) as well: a merge of the whole list
//    counts them too, as refused, so the two counts agree.
#pragma once

#include "platform/ui/Dialog.h"
#include "store/itemdlg/ItemSelectListCtrl.h"

#include <memory>
#include <string>
#include <vector>

class CItem;
class CItemList;
class CItemModel;
class CSXButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CItemTransferDialog : public CDialog {
    Q_OBJECT
public:
    enum {
        IDC_LIST_ITEMS = 4007,
        IDC_SOURCE_PATH = 4040,
        IDC_BROWSE = 4041,
        IDC_COUNT = 4043,
        IDC_SELECT_ATTRIBUTES = 4059,
        IDC_INVERT_SELECTION = 4060,
        IDC_SELECT_NONE = 4066,
        IDC_SELECT_ALL = 4067,
        IDC_SOURCE_LABEL = 4070,
        IDC_TREE_OPTION = 4071,
        IDC_CLEAR_OPTION = 4072,
    };

    ~CItemTransferDialog() override;

    void OnOK() override;
    void OnCancel() override;

    void LoadItemsList();
    void SelectAllItems();
    void SelectNoItems();
    void InvertSelectItems();
    void SelectUsedItems();
    void OnSelectAttributes();
    virtual void OnBrowse() = 0;

    CItemSelectListCtrl* GetItemList() const { return m_list; }
    CItemModel* GetSourceModel() const { return m_pSource.get(); }
    bool IsRunning() const { return m_bRunning; }

protected:
    CItemTransferDialog(UINT templateId, CItemModel* model, int showOptions, const char* listLabel,
                        const char* allText, int allId, const char* selectedText, int selectedId,
                        const char* treeOptionText, bool withClearOption, const char* unchangedText,
                        QWidget* parent);

    // The common part of the start: caption, check boxes, the visibility of 4071.
    void InitCommon(const char* caption);
    // Creates the source model; false after "Not enough memory available for
    // <what>.".
    bool CreateSourceModel(const char* what);
    // Reads `path` into a new source model and lists its items. A file that is
    // refused is said in one box, which ends with m_unchangedText, and the source
    // listed before stays as it was.
    bool OpenSource(const std::string& path);
    // The Browse button's work once a path was chosen.
    void BrowseTo(const std::string& path);
    // Merges `items` of the source into `dest` with the dialog's options; false
    // only when the merge could not start.
    bool RunMerge(CItemModel* dest, CItemList* items, bool isExport, bool clearLinks);
    // The items of the selected rows, in row order, in a list that owns nothing.
    void CollectSelected(CItemList& items) const;
    bool MergesTree() const;
    void UpdateCount();
    // Ends the dialog with Cancel once its start is over.
    void EndAtStart();

    CItemModel* m_pModel;
    std::unique_ptr<CItemModel> m_pSource;
    int m_showOptions;
    const char* m_unchangedText;   // said after a refused source: nothing moved
    CItemSelectListCtrl* m_list;
    QLabel* m_count;
    QLineEdit* m_path;
    CSXButton* m_browse;
    QPushButton* m_all;
    QPushButton* m_selected;
    QCheckBox* m_treeOption;
    QCheckBox* m_clearOption = nullptr;
    bool m_bRunning = false;
};

class CItemExportDialog : public CItemTransferDialog {
    Q_OBJECT
public:
    enum { IDD = 1412, IDC_EXPORT_ALL = 4057, IDC_EXPORT_SELECTED = 4058 };

    CItemExportDialog(CItemModel* model, int showOptions, QWidget* parent = nullptr);
    ~CItemExportDialog() override;

    bool OnInitDialog() override;
    void OnBrowse() override;
    void OnExportAll();
    void OnExportSelected();

    CItemModel* GetDestinationModel() const { return m_pDest.get(); }

private:
    void Export(CItemList* items);

    std::unique_ptr<CItemModel> m_pDest;
};

class CItemImportDialog : public CItemTransferDialog {
    Q_OBJECT
public:
    enum { IDD = 1413, IDC_IMPORT_SELECTED = 4061, IDC_IMPORT_ALL = 4062 };
    // The guide's page on importing, which says how items are matched.
    static constexpr const char* kImportHelpTopic = "new-items.html#importing";

    CItemImportDialog(CItemModel* model, int showOptions, QWidget* parent = nullptr);
    ~CItemImportDialog() override;

    bool OnInitDialog() override;
    void OnBrowse() override;
    void OnImportAll();
    void OnImportSelected();

    // Asks for the source file and reads it, before the dialog is shown: false
    // for Cancel and for a file that is refused (said in one box); the dialog is
    // then not to be shown at all.
    bool OpenStartSource();
    // The full path chosen, or empty for Cancel.
    std::string FileOpenDialog();
    bool OpenSourceDatabase();

    int m_nImportResult = 0;
};
