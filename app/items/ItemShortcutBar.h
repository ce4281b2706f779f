// CItemShortcutBar: the item tree bar. It shows the item database's attribute tree
// with a check box on every node. The user's check boxes are the search: checking
// one adds its node as a condition and runs the item search, clearing one drops it
// and searches again. A click on a folder's label opens the folder in the item grid,
// but only while no box is checked. The bar follows search changes made elsewhere.
// Its items follow the model's nodes as far as they are built; a node the model
// left pending gets its items when the user opens it (AttributeTreeItems.h).
//
// Contract:
//  - Check boxes the program sets (following a search, the protocol's item link, a
//    reset) never start a search themselves.
//  - Notifications: 0x2024 item link (the meridian node's children: the linked one
//    checked and added, the others cleared and dropped; then the search); 0x2054
//    attribute tree rebuilt and 0x2057 new database (the tree built again from the
//    model's, so that no item keeps a node the model frees); 0x2040 condition added (that box alone
//    checked); 0x2041 with attribute 0 (every box cleared); 0x2100, 0x2101, 0x2102
//    attribute states added, deleted, renamed.
//  - Focus in the bar or its tree switches the test keys on.
//  - Commands: 40078 collapses the tree. The context menu "Item Tree" sends 40005
//    "&Reset Tree", 40078 "&Collapse Tree" and 40077 "&Properties" to the main
//    window (the window the bar sits in).
//  - The bar observes the item model and, when given, the session and protocol
//    models, from construction to destruction.
#pragma once

#include "platform/mvc/MvcDefObserver.h"
#include "widgets/CmdUI.h"
#include "widgets/ImageList.h"

#include <QWidget>

class CAttributeTreeNode;
class CItemDisplayModel;
class CItemEntryDialogBar;
class MvcModel;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

class CItemShortcutBar : public QWidget, public MvcDefObserver, public CCmdTarget {
    Q_OBJECT
public:
    enum : UINT {
        IDC_TREE = 4224,
        ID_RESET_TREE = 40005,
        ID_PROPERTIES = 40077,
        ID_COLLAPSE_TREE = 40078,
        kMeridianAttribute = 9,
        kFavouritesAttribute = 30,
    };
    // The node images (bitmap 610): a node that opens further states, a state, a
    // state of the favourites attribute (a favourites folder).
    enum NodeImage { kBranchImage = 3, kStateImage = 4, kFavouritesImage = 5 };

    CItemShortcutBar(CItemDisplayModel* items, MvcModel* session, MvcModel* protocol, QWidget* parent = nullptr);
    ~CItemShortcutBar() override;

    void OnModelNotify(MvcModel* model, MvcCommand* cmd) override;
    void OnModelDestroyed(MvcModel* model) override;

    void BuildTree();
    void CollapseTree();
    // The context menu as it pops up at the cursor.
    QMenu* CreateContextMenu(QWidget* parent);

    QTreeWidget* GetTree() const { return m_pTree; }
    static CAttributeTreeNode* NodeOf(const QTreeWidgetItem* item);
    // The image a tree item of `node` shows; `root` for the tree's top item.
    static NodeImage NodeImageOf(const CAttributeTreeNode& node, bool root);
    const CImageList& GetImageList() const { return m_images; }
    // Tree order: an item's first child, else its next sibling, else the next sibling
    // of the nearest ancestor that has one.
    static QTreeWidgetItem* NextInTreeOrder(QTreeWidgetItem* item);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QTreeWidgetItem* NewItem(QTreeWidgetItem* parent, CAttributeTreeNode* node);
    void OnItemChanged(QTreeWidgetItem* item);
    void OnItemClicked(QTreeWidgetItem* item);
    void OnItemLink(long meridianCsid);
    void CheckConditions();
    void SetChecked(QTreeWidgetItem* item, bool checked);
    void ClearAllChecks();
    bool AnyChecked() const;
    void ExpandAncestors(QTreeWidgetItem* item);
    // The first item in tree order that `match` accepts; null for none.
    template <class Match>
    QTreeWidgetItem* FindItem(Match match) const;
    void SendToMainWindow(UINT id);

    CItemDisplayModel* m_pItems;
    MvcModel* m_pSession;
    MvcModel* m_pProtocol;
    QTreeWidget* m_pTree;
    CImageList m_images;
    int m_nProgramChange = 0;       // >0 while the program sets check boxes
    bool m_bCheckInClick = false;   // the press being handled toggled a box
};

// The item tree pane of the active trace view: the tree bar over an entry bar for
// typed items. Commands go to the tree bar.
class CItemTreePane : public QWidget, public CCmdTarget {
    Q_OBJECT
public:
    CItemTreePane(CItemDisplayModel* items, MvcModel* session, MvcModel* protocol, QWidget* parent = nullptr);
    bool OnCmdMsg(UINT id, int code, CCmdUI* cmdUI, bool probeOnly = false) override;
    CItemShortcutBar* GetTreeBar() const { return m_pTreeBar; }
    CItemEntryDialogBar* GetEntryBar() const { return m_pEntryBar; }

private:
    CItemShortcutBar* m_pTreeBar;
    CItemEntryDialogBar* m_pEntryBar;
};
