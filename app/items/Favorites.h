// Favourites: named folders of items the tester uses often. They live in the item
// database: every state of attribute 30 is a folder, and an item is in a folder when
// tblDESCR links it to that state. The item tree bar shows the folders like any
// other states; these two dialogs choose, fill, empty, export and import them.
//
//   CFavoriteAddDialog      "Add to Favorites": a tree of the folders with check
//                           boxes, at most one checked, and "New Folder...".
//   CFavoritesEditorDialog  "Favorites Editor": the folders and the items of the
//                           current one; folders are added, renamed and deleted,
//                           items removed or moved to another folder, a folder
//                           exported into a new item database and the folders of
//                           another item database imported.
//
// Contract:
//  - An item database without attribute 30 shows no folders, and a new folder is
//    refused with a message; nothing is created.
//  - Moving items inserts their links to the target folder and deletes those to
//    the current folder in one transaction (MoveItemLinks, ReferringRows.h), an
//    old link only when the new one is in (or was there already): a refused insert
//    leaves the item where it was. A folder or an item another program deleted
//    since it was chosen or shown is said in one box ("Another program deleted the
//    item 'Carrot' since it was shown here, so it was not moved to 'Seasonal'."),
//    and the lists then show what is stored.
//  - Export: the folder's items go into a new item database that the item store
//    creates (in "export" below the application folder). Import: the chosen file
//    (from "import" below the application folder, made when missing) is read and
//    checked whole first: a refused file is said in one box that also says
//    nothing changed, and the session is not asked about. A file that is read
//    merges into the program's item database after the session was cleared;
//    cancelling the session's question merges nothing. Both through
//    CItemDisplayModel::MergeItems.
//    While the probe is on the skin, when the session cannot be cleared, both say
//    so before they ask for a file. An import whose session was not cleared after
//    all (a contact begun while the file was chosen, or Cancel at the session's
//    question) keeps its file: the next Import Favorites proposes it.
//  - Every message box and inner dialog runs with the test keys off; identifiers
//    and names travel into SQL as bound values.
#pragma once

#include "app/items/AttributeTreeItems.h"
#include "platform/data/DataSource.h"
#include "platform/mvc/MvcDefObserver.h"
#include "platform/ui/Dialog.h"
#include "store/item/ItemModel.h"
#include "widgets/ImageList.h"

#include <memory>
#include <string>

class CItemDisplayModel;
class CListCtrlEx;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The favourites attribute: its states are the folders.
inline constexpr long kFavoritesCID = 30;

class CFavoriteAddDialog : public CDialog {
    Q_OBJECT
public:
    enum { IDD = 1034, IDC_TREE = 3001, IDC_NEW_FOLDER = 3078, IDC_PROMPT = 3205 };

    explicit CFavoriteAddDialog(CItemDisplayModel& items, QWidget* parent = nullptr);

    bool OnInitDialog() override;
    void OnOK() override;
    void OnNewFolder();

    QTreeWidget* GetTree() const { return m_pTree; }
    // The chosen folder after OK; both 0 when none was checked.
    long m_nCID = 0;
    long m_nCSID = 0;

private:
    void FillTree();
    QTreeWidgetItem* NewItem(QTreeWidgetItem* parent, const CAttributeTreeNode* node);
    // Clears the check of every tree item but `keep`.
    void UncheckAllBut(const QTreeWidgetItem* keep);

    CItemDisplayModel& m_items;
    QTreeWidget* m_pTree;
    CImageList m_images;
    MakeNodeItem m_makeItem;
    bool m_bFilling = false;
};

class CFavoritesEditorDialog : public CDialog, public MvcDefObserver {
    Q_OBJECT
public:
    enum {
        IDD = 1001,
        IDC_ITEMS = 3011,
        IDC_ICON = 3222,
        IDC_ITEMS_LABEL = 3267,
        IDC_FOLDERS_LABEL = 3268,
        IDC_DELETE_FOLDER = 3270,
        IDC_RENAME_FOLDER = 3271,
        IDC_MOVE_ITEMS = 3272,
        IDC_REMOVE_ITEMS = 3273,
        IDC_IMPORT = 3274,
        IDC_EXPORT = 3275,
        IDC_ADD_FOLDER = 3276,
        IDC_FOLDERS = 3277,
    };
    static constexpr const char* kNoItemsText = "(No Items)";
    // The guide's page on favourites, which F1 opens.
    static constexpr const char* kHelpTopic = "favourites.html";

    explicit CFavoritesEditorDialog(CItemDisplayModel& items, QWidget* parent = nullptr);
    ~CFavoritesEditorDialog() override;

    bool OnInitDialog() override;
    void OnModelNotify(MvcModel* model, MvcCommand* cmd) override;
    void OnModelDestroyed(MvcModel* model) override;

    // The buttons.
    void OnDeleteFolder();
    void OnRenameFolder();
    void OnAddFolder();
    void OnRemoveItems();
    void OnMoveItems();
    void OnExportFolder();
    void OnImportFavorites();
    // The end of the in-place edit of a folder's name; null when it was cancelled.
    void OnEndLabelEdit(const std::string* text);

    CListCtrlEx* GetFolderList() const { return m_pFolders; }
    CListCtrlEx* GetItemList() const { return m_pItems; }
    long GetCurrentFolder() const { return m_nCurrentCSID; }
    // The folder name editor while a rename runs; null otherwise.
    QLineEdit* GetLabelEditor() const { return m_pLabelEdit; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // With `chooseFirst`, the first folder is chosen (and its items shown).
    void FillFolders(bool chooseFirst = true);
    // The folders as the file holds them now: when another program committed since
    // the last look, its added and deleted folders are read, and the list is filled
    // again with the selected folder kept where it is still there, and none chosen
    // in the place of one that is gone. True when the list was filled again.
    bool RefreshFolders();
    // Before a folder is acted on: the folders as the file holds them now (the item
    // rows selected stay selected where they are still shown). False, after saying
    // in words that another program deleted the folder since it was shown, so
    // `notDone`.
    bool FolderStillStored(long csid, const std::string& shown, const std::string& notDone);
    // Whether the file still holds the folder (a failure to look says yes).
    bool StateStored(long csid) const;
    void AppendFolder(const CCharState& state);
    void FillItems(long cid, long csid);
    void OnFolderSelected();
    void UpdateItemButtons();
    // The CSID of the selected folder row; 0 for none.
    long SelectedFolder() const;
    // The folder that removing and moving work on.
    long WorkingFolder() const;
    void Detach();

    CItemDisplayModel* m_pModel;
    CDataVersionWatch m_folderWatch;   // since the folders were last read
    std::unique_ptr<CItemModel> m_pImportModel;
    std::string m_strImportNotDone;   // the file of an import the session stopped; proposed again
    std::unique_ptr<CItemModel> m_pExportModel;
    long m_nCurrentCSID = 0;
    std::string m_strCurrentFolder;
    int m_nFolders = 0;
    int m_nItems = 0;
    bool m_bEditingLabel = false;
    std::string m_strLabelBefore;
    QLineEdit* m_pLabelEdit = nullptr;

    CListCtrlEx* m_pFolders;
    CListCtrlEx* m_pItems;
    CImageList m_images;
    QPushButton* m_pDelete;
    QPushButton* m_pRename;
    QPushButton* m_pAdd;
    QPushButton* m_pRemove;
    QPushButton* m_pMove;
    QPushButton* m_pImport;
    QPushButton* m_pExport;
};
