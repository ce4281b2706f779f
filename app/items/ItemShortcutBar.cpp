/*
 * Builds the item tree bar's tree widget from the item model's attribute tree and keeps its items
 * and check boxes in step with the model. The constructor builds the tree, checks the boxes of the
 * model's identity conditions and only then attaches to the models, whose notifications
 * OnModelNotify turns into rebuilds, checks or item edits. Every change the program makes to an
 * item runs inside a ProgramChange, which raises m_nProgramChange so that OnItemChanged, reached
 * through the tree's itemChanged signal, ignores it; only the user's own toggles add or drop a
 * condition and run the search. Tree walks step with NextInTreeOrder, so FindItem, ClearAllChecks
 * and AnyChecked see only items already made.
 */
#include "app/items/ItemShortcutBar.h"

#include "anatomy/NotifyCommands.h"
#include "app/items/AttributeTreeItems.h"
#include "anatomy/TestKeys.h"
#include "app/items/ItemDisplayModel.h"
#include "app/items/ItemEntryBar.h"
#include "platform/ui/ControlId.h"
#include "platform/ui/Feedback.h"
#include "store/item/AttributeTreeNode.h"
#include "store/itemdlg/ItemDialogPictures.h"
#include "widgets/TreeCtrl.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <utility>

namespace {

// Sets the program's check boxes for its lifetime without starting searches.
class ProgramChange {
public:
    // A depth rather than a flag, so guards may nest and the outer one still holds after an inner
    // one ends.
    explicit ProgramChange(int& depth) : m_depth(depth) { ++m_depth; }
    ~ProgramChange() { --m_depth; }
    ProgramChange(const ProgramChange&) = delete;
    ProgramChange& operator=(const ProgramChange&) = delete;

private:
    // Refers to the bar's counter, so a guard must never outlive the bar.
    int& m_depth;
};

}  // namespace

CItemShortcutBar::CItemShortcutBar(CItemDisplayModel* items, MvcModel* session, MvcModel* protocol, QWidget* parent)
    : QWidget(parent), m_pItems(items), m_pSession(session), m_pProtocol(protocol), m_pTree(new CTreeWidget(this)) {
    // Focus comes from clicks only, and focusInEvent then switches the test keys on.
    setFocusPolicy(Qt::ClickFocus);
    auto* caption = new QWidget(this);
    auto* captionLayout = new QHBoxLayout(caption);
    captionLayout->setContentsMargins(2, 1, 2, 1);
    captionLayout->addWidget(new QLabel("Item Tree:", caption), 1);
    auto* collapse = new QToolButton(caption);
    collapse->setText("-");
    collapse->setAutoRaise(true);
    collapse->setToolTip("Click to collapse tree");
    connect(collapse, &QToolButton::clicked, this, [this] { CollapseTree(); });
    captionLayout->addWidget(collapse);

    SetControlId(m_pTree, IDC_TREE);
    m_pTree->setHeaderHidden(true);
    m_pTree->setColumnCount(1);
    m_pTree->setDragDropMode(QAbstractItemView::NoDragDrop);
    // NewItem takes each item's icon from this list by a NodeImage value.
    m_images.Create(LoadItemBitmap(IDB_ITEM_SHORTCUT_TREE), 16, 0, kItemShortcutTreeMask);
    m_pTree->setIconSize(m_images.GetImageSize());
    QFont font("Arial");
    font.setPixelSize(12);
    font.setWeight(QFont::ExtraBold);
    font.setStyleHint(QFont::SansSerif, QFont::PreferAntialias);
    m_pTree->setFont(font);
    // Both are filtered because mouse presses arrive at the viewport and focus changes at the tree
    // itself; eventFilter handles each.
    m_pTree->installEventFilter(this);
    m_pTree->viewport()->installEventFilter(this);
    // itemChanged is also emitted for text and other data changes, which is why text set by the
    // program is guarded as well.
    connect(m_pTree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) { OnItemChanged(item); });
    connect(m_pTree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { OnItemClicked(item); });
    // A node reached by another path before builds its states when it is opened.
    connect(m_pTree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        if (m_pItems == nullptr)
            return;
        // FillOpenedItem makes items through NewItem, whose check state and text would otherwise
        // reach OnItemChanged.
        ProgramChange change(m_nProgramChange);
        FillOpenedItem(*m_pItems, item, [this](QTreeWidgetItem* below, CAttributeTreeNode* node) {
            return NewItem(below, node);
        });
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(caption);
    layout->addWidget(m_pTree, 1);

    MapCommand(ID_COLLAPSE_TREE, [this] { CollapseTree(); });
    // The tree and its checks exist before the bar attaches, so the first notification already
    // finds them; null models are skipped.
    BuildTree();
    CheckConditions();
    // The casts give the initializer list one element type.
    for (MvcModel* model : {static_cast<MvcModel*>(m_pSession), m_pProtocol, static_cast<MvcModel*>(m_pItems)})
        if (model != nullptr)
            model->AttachObserver(this);
}

CItemShortcutBar::~CItemShortcutBar() {
    // Models destroyed earlier were set to null by OnModelDestroyed and are skipped here.
    for (MvcModel* model : {static_cast<MvcModel*>(m_pSession), m_pProtocol, static_cast<MvcModel*>(m_pItems)})
        if (model != nullptr)
            model->DetachObserver(this);
}

void CItemShortcutBar::OnModelDestroyed(MvcModel* model) {
    if (model == m_pSession)
        m_pSession = nullptr;
    if (model == m_pProtocol)
        m_pProtocol = nullptr;
    // The tree is cleared so no item keeps a node of the freed model; later handlers return early
    // on the null m_pItems.
    if (model == static_cast<MvcModel*>(m_pItems)) {
        m_pItems = nullptr;
        ProgramChange change(m_nProgramChange);
        ClearTreeWidget(m_pTree);
    }
}

CAttributeTreeNode* CItemShortcutBar::NodeOf(const QTreeWidgetItem* item) {
    return NodeOfItem(item);
}

// Example: a root with children A (holding A1) and B gives root, A, A1, B, then null; from A1,
// which has no next sibling, the loop climbs to A and returns B.
QTreeWidgetItem* CItemShortcutBar::NextInTreeOrder(QTreeWidgetItem* item) {
    if (item == nullptr)
        return nullptr;
    if (item->childCount() > 0)
        return item->child(0);
    for (QTreeWidgetItem* at = item; at != nullptr; at = at->parent()) {
        QTreeWidgetItem* parent = at->parent();
        // For a top-level item, the siblings are the tree's top-level items.
        const int count = parent != nullptr ? parent->childCount() : at->treeWidget()->topLevelItemCount();
        const int index = parent != nullptr ? parent->indexOfChild(at) : at->treeWidget()->indexOfTopLevelItem(at);
        if (index + 1 < count)
            return parent != nullptr ? parent->child(index + 1) : at->treeWidget()->topLevelItem(index + 1);
    }
    return nullptr;
}

template <class Match>
QTreeWidgetItem* CItemShortcutBar::FindItem(Match match) const {
    // Starts at the first top-level item, so an empty tree gives null; items without a node are
    // passed over.
    for (QTreeWidgetItem* item = m_pTree->topLevelItem(0); item != nullptr; item = NextInTreeOrder(item))
        if (CAttributeTreeNode* node = NodeOf(item); node != nullptr && match(*node))
            return item;
    return nullptr;
}

CItemShortcutBar::NodeImage CItemShortcutBar::NodeImageOf(const CAttributeTreeNode& node, bool root) {
    // The root and any node with a link character open further states and take the branch image.
    if (root || node.m_LinkChar != 0)
        return kBranchImage;
    return node.m_CID == kFavouritesAttribute ? kFavouritesImage : kStateImage;
}

QTreeWidgetItem* CItemShortcutBar::NewItem(QTreeWidgetItem* parent, CAttributeTreeNode* node) {
    // With no parent the item becomes a top-level item of the tree.
    auto* item = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_pTree);
    item->setText(0, QString::fromStdString(node->m_strText));
    item->setIcon(0, m_images.GetIcon(NodeImageOf(*node, parent == nullptr)));
    SetItemNode(item, node);
    // Without a tristate flag the user's click toggles only between checked and unchecked; the
    // text is not editable.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    // Setting the state is what shows the box; each caller holds a ProgramChange, since the item
    // is already in the tree and emits itemChanged.
    item->setCheckState(0, Qt::Unchecked);
    return item;
}

void CItemShortcutBar::BuildTree() {
    ProgramChange change(m_nProgramChange);
    // The old items go first, so a missing model or attribute tree leaves the tree empty.
    ClearTreeWidget(m_pTree);
    CAttributeTreeNode* root = m_pItems != nullptr ? m_pItems->GetAttributeTree() : nullptr;
    if (root == nullptr)
        return;
    QTreeWidgetItem* top = NewItem(nullptr, root);
    AddNodeItems(top, root, [this](QTreeWidgetItem* parent, CAttributeTreeNode* node) { return NewItem(parent, node); });
    // Only the top item is opened; CheckConditions opens more where a box is checked.
    top->setExpanded(true);
}

void CItemShortcutBar::CheckConditions() {
    if (m_pItems == nullptr)
        return;
    struct Context {
        CItemShortcutBar* bar;
    } context{this};
    // EnumIdentMap takes a context pointer and a plain function, so the bar travels in the struct
    // and the lambda captures nothing; only conditions whose node already has an item get a
    // checked box.
    m_pItems->EnumIdentMap(&context, [](void* ctx, CIdentCond* condition) {
        CItemShortcutBar* bar = static_cast<Context*>(ctx)->bar;
        const long cid = condition->m_CID;
        const long csid = condition->m_CSID;
        if (QTreeWidgetItem* item = bar->FindItem(
                [&](const CAttributeTreeNode& node) { return node.m_CID == cid && node.m_CSID == csid; })) {
            bar->SetChecked(item, true);
            // Opening an ancestor may fill its pending children through the itemExpanded handler.
            bar->ExpandAncestors(item);
        }
    });
}

void CItemShortcutBar::SetChecked(QTreeWidgetItem* item, bool checked) {
    ProgramChange change(m_nProgramChange);
    item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

void CItemShortcutBar::ClearAllChecks() {
    // Each item changed is guarded on its own.
    for (QTreeWidgetItem* item = m_pTree->topLevelItem(0); item != nullptr; item = NextInTreeOrder(item))
        if (item->checkState(0) != Qt::Unchecked)
            SetChecked(item, false);
}

bool CItemShortcutBar::AnyChecked() const {
    // A partly checked box counts as checked.
    for (QTreeWidgetItem* item = m_pTree->topLevelItem(0); item != nullptr; item = NextInTreeOrder(item))
        if (item->checkState(0) != Qt::Unchecked)
            return true;
    return false;
}

void CItemShortcutBar::ExpandAncestors(QTreeWidgetItem* item) {
    for (QTreeWidgetItem* parent = item->parent(); parent != nullptr; parent = parent->parent())
        parent->setExpanded(true);
}

void CItemShortcutBar::CollapseTree() {
    QTreeWidgetItem* root = m_pTree->topLevelItem(0);
    // The walk starts after the root, so the root stays open; on an empty tree the root is null
    // and nothing happens.
    for (QTreeWidgetItem* item = NextInTreeOrder(root); item != nullptr; item = NextInTreeOrder(item))
        item->setExpanded(false);
}

// --- the user's clicks ---------------------------------------------------------------------

void CItemShortcutBar::OnItemChanged(QTreeWidgetItem* item) {
    if (m_nProgramChange > 0 || m_pItems == nullptr)
        return;
    CAttributeTreeNode* node = NodeOf(item);
    if (node == nullptr)
        return;
    // Kept for the itemClicked the same click emits next; eventFilter clears it at each viewport
    // press, so a flag left over cannot swallow a later label click.
    m_bCheckInClick = true;
    CWaitCursor wait;
    if (item->checkState(0) == Qt::Checked)
        m_pItems->AddConditionNode(node);
    else
        m_pItems->DropConditionNode(node);
    // The search runs after both an added and a dropped condition.
    m_pItems->RunSearch();
}

void CItemShortcutBar::OnItemClicked(QTreeWidgetItem* item) {
    // A click on the check box has been taken as such.
    if (std::exchange(m_bCheckInClick, false) || m_pItems == nullptr)
        return;
    CAttributeTreeNode* node = NodeOf(item);
    if (node == nullptr || !node->HasChildNodes() || AnyChecked())
        return;
    CWaitCursor wait;
    m_pItems->OpenAttributeNode(node);
}

bool CItemShortcutBar::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (watched == m_pTree->viewport())
            m_bCheckInClick = false;
        break;
    case QEvent::FocusIn:
        EnableTestKeys(true);
        break;
    default:
        break;
    }
    // Every event is passed on; the filter only watches.
    return QWidget::eventFilter(watched, event);
}

void CItemShortcutBar::contextMenuEvent(QContextMenuEvent* event) {
    // Right clicks on the tree come here too: the tree has no menu of its own.
    QMenu* menu = CreateContextMenu(this);
    // The menu deletes itself once closed, and popup does not wait for a choice.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void CItemShortcutBar::focusInEvent(QFocusEvent* event) {
    EnableTestKeys(true);
    QWidget::focusInEvent(event);
}

QMenu* CItemShortcutBar::CreateContextMenu(QWidget* parent) {
    auto* menu = new QMenu("Item Tree", parent);
    for (const auto& [id, text] : {std::pair{ID_RESET_TREE, "&Reset Tree"},
                                   std::pair{ID_COLLAPSE_TREE, "&Collapse Tree"},
                                   std::pair{ID_PROPERTIES, "&Properties"}}) {
        QAction* action = menu->addAction(text);
        action->setData(static_cast<uint>(id));
        // The id is captured by value, so each action keeps its own command.
        connect(action, &QAction::triggered, this, [this, command = id] { SendToMainWindow(command); });
    }
    return menu;
}

// When the window is no command target, or is this bar, only Collapse is handled here; Reset and
// Properties then do nothing.
void CItemShortcutBar::SendToMainWindow(UINT id) {
    // The menu belongs to the main window: its commands take the main window's way,
    // which passes this bar for its own.
    if (auto* target = dynamic_cast<CCmdTarget*>(window()); target != nullptr && target != this)
        target->OnCmdMsg(id, CN_COMMAND, nullptr);
    else if (id == ID_COLLAPSE_TREE)
        CollapseTree();
}

// --- notifications ---------------------------------------------------------------------------

void CItemShortcutBar::OnItemLink(long meridianCsid) {
    if (m_pItems == nullptr)
        return;
    // Only direct children of the first item whose node links the meridian attribute are visited,
    // and only those with items.
    QTreeWidgetItem* meridians =
        FindItem([](const CAttributeTreeNode& node) { return node.m_LinkChar == kMeridianAttribute; });
    if (meridians != nullptr) {
        for (int i = 0; i < meridians->childCount(); ++i) {
            QTreeWidgetItem* child = meridians->child(i);
            CAttributeTreeNode* node = NodeOf(child);
            if (node == nullptr)
                continue;
            if (node->m_CSID == meridianCsid) {
                m_pItems->AddConditionNode(node);
                SetChecked(child, true);
            } else if (child->checkState(0) != Qt::Unchecked) {
                // The drop is asked for only while the model holds identity conditions; the box is
                // cleared either way.
                if (m_pItems->GetNumIdentConditions() > 0)
                    m_pItems->DropConditionNode(node);
                SetChecked(child, false);
            }
        }
    }
    // The search runs even when no meridian item was found.
    m_pItems->RunSearch();
}

void CItemShortcutBar::OnModelNotify(MvcModel* /*model*/, MvcCommand* cmd) {
    if (cmd == nullptr)
        return;
    switch (cmd->GetMessageId()) {
    case CItemLinkCmd::kMessageId:
        OnItemLink(static_cast<CItemLinkCmd*>(cmd)->m_nMeridianCSID);
        break;
    case CAttributeTreeRebuiltCmd::kMessageId:   // the nodes shown are about to be freed
    case CNewItemDatabaseCmd::kMessageId:
        // BuildTree makes every box unchecked, and CheckConditions is not called again, so after
        // either message every box is clear.
        BuildTree();
        break;
    case CAddItemSearchConditionCmd::kMessageId: {
        const auto* added = static_cast<CAddItemSearchConditionCmd*>(cmd);
        // Every box is cleared first so the added condition's box alone ends checked; the match is
        // by attribute and text, not state id.
        ClearAllChecks();
        if (QTreeWidgetItem* item = FindItem([added](const CAttributeTreeNode& node) {
                return node.m_CID == added->m_nCID && node.m_strText == added->m_strText;
            })) {
            SetChecked(item, true);
            ExpandAncestors(item);
        }
        break;
    }
    case CDropItemSearchConditionCmd::kMessageId:
        // A drop with a nonzero attribute leaves the boxes as they are.
        if (static_cast<CDropItemSearchConditionCmd*>(cmd)->m_nCID == 0)
            ClearAllChecks();
        break;
    case CAddNewAttributeStateCmd::kMessageId: {
        const CCharState* state = static_cast<CAddNewAttributeStateCmd*>(cmd)->m_pState;
        if (state == nullptr || m_pItems == nullptr)
            break;
        // The model's node for the new state, and the first item whose node links the state's
        // attribute.
        CAttributeTreeNode* node = m_pItems->FindAttributeTreeNode(state->m_CID, state->m_CSID);
        QTreeWidgetItem* parent =
            FindItem([state](const CAttributeTreeNode& n) { return n.m_LinkChar == state->m_CID; });
        // The item of the node the state hangs below, when its items are made.
        if (node == nullptr || parent == nullptr || NodeOf(parent) != node->GetParentNode() ||
            (parent->childCount() == 0 && node->GetParentNode()->GetFirstChildNode() != node))
            break;
        ProgramChange change(m_nProgramChange);
        // The new item goes after the parent's existing children, and its text is then replaced by
        // the state's name.
        NewItem(parent, node)->setText(0, QString::fromStdString(state->m_CharStateName));
        break;
    }
    case CDeleteAttributeStateCmd::kMessageId: {
        const auto* deleted = static_cast<CDeleteAttributeStateCmd*>(cmd);
        // Deleting the item removes it and its children from the tree; when none matches, deleting
        // null does nothing.
        delete FindItem([deleted](const CAttributeTreeNode& node) {
            return node.m_CID == deleted->m_nCID && node.m_CSID == deleted->m_nCSID;
        });
        break;
    }
    case CUpdateAttributeStateCmd::kMessageId: {
        const CCharState* state = static_cast<CUpdateAttributeStateCmd*>(cmd)->m_pState;
        if (state == nullptr)
            break;
        if (QTreeWidgetItem* item = FindItem([state](const CAttributeTreeNode& node) {
                return node.m_CID == state->m_CID && node.m_CSID == state->m_CSID;
            })) {
            // The node's text is changed too, so the node and its item show the same name.
            NodeOf(item)->m_strText = state->m_CharStateName;
            ProgramChange change(m_nProgramChange);
            item->setText(0, QString::fromStdString(state->m_CharStateName));
        }
        break;
    }
    default:
        break;
    }
}

// --- the pane ------------------------------------------------------------------------------

CItemTreePane::CItemTreePane(CItemDisplayModel* items, MvcModel* session, MvcModel* protocol, QWidget* parent)
    : QWidget(parent),
      m_pTreeBar(new CItemShortcutBar(items, session, protocol, this)),
      m_pEntryBar(new CItemEntryDialogBar(items, this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    // The tree takes any spare height; the entry bar keeps its own.
    layout->addWidget(m_pTreeBar, 1);
    layout->addWidget(m_pEntryBar);
}

bool CItemTreePane::OnCmdMsg(UINT id, int code, CCmdUI* cmdUI, bool probeOnly) {
    // The tree bar is asked first; the pane handles the command only when the bar did not.
    return m_pTreeBar->OnCmdMsg(id, code, cmdUI, probeOnly) || CCmdTarget::OnCmdMsg(id, code, cmdUI, probeOnly);
}
