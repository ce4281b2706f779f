/*
 * Builds the "Attribute Tree" page: the constructor creates the meridian button, heading, state
 * tree and "Show links" box, registers each under its control id, and stacks them below the
 * inherited name edit. Button and check box clicks run the page's handlers, and the tree's
 * deleted-item signal goes to the list form. OnSetUp binds the tree to the owner's model before
 * any item is loaded. SetItem then loads an item's check marks and name.
 */
#include "item_editor/TreeDescrDialog.h"

#include "item_editor/MainListForm.h"
#include "store/item/ItemModel.h"
#include "store/itemdlg/ItemDialogPictures.h"
#include "store/itemdlg/ItemStateTree.h"
#include "widgets/SXButton.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

CTreeDescrDialog::CTreeDescrDialog(CMainListForm* owner, QWidget* parent)
    : CItemPage(IDD, owner, parent),
      m_pAllMeridians(new CSXButton(this)),
      m_pHeading(new QLabel(QStringLiteral("Check all applicable properties for this item:"), this)),
      m_pTree(new CItemStateTree(this)),
      m_pShowLinks(new QCheckBox(QStringLiteral("Show links"), this)) {
    SetControlId(m_pAllMeridians, IDC_ALL_MERIDIANS);
    SetControlId(m_pHeading, IDC_HEADING);
    SetControlId(m_pTree, IDC_TREE);
    SetControlId(m_pShowLinks, IDC_SHOW_LINKS);
    m_pAllMeridians->setText(QStringLiteral("Check All Meridians"));
    m_pAllMeridians->SetMaskedBitmap(LoadItemBitmap(IDB_ITEM_TREE), 16, 16, kAudioMask);
    // Kept from being the auto-default button, so Return typed elsewhere on the page does not
    // check every meridian.
    m_pAllMeridians->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 7);
    layout->addWidget(m_pNameEdit);
    layout->addWidget(m_pHeading);
    // Stretch factor 1 gives the tree all spare height; heading, name and buttons keep their
    // natural size.
    layout->addWidget(m_pTree, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_pAllMeridians);
    buttons->addSpacing(7);
    buttons->addWidget(m_pShowLinks);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    connect(m_pAllMeridians, &QPushButton::clicked, this, [this] { OnCheckAllMeridians(); });
    connect(m_pShowLinks, &QCheckBox::clicked, this, [this] { OnShowLinks(); });
    // A check refused for an item another program deleted: the list shows the
    // items as stored, and the pages the row that took its place.
    connect(m_pTree, &CItemStateTree::ItemDeletedMeanwhile, this,
            [this](long iid) { m_pOwner->ShowItemDeletedMeanwhile(iid); });
}

void CTreeDescrDialog::OnSetUp() {
    // A check mark on a row not saved yet makes the list form write the row first.
    m_pTree->Initialize(m_pOwner->Model(), m_pOwner, 1);
}

void CTreeDescrDialog::SetItem(long iid, const std::string& name) {
    CRunningFlag loading(m_bLoading);
    m_pTree->LoadItem(iid);
    SetName(name);
}

void CTreeDescrDialog::OnCheckAllMeridians() { m_pTree->SelectAllMeridians(); }

void CTreeDescrDialog::OnShowLinks() {
    // Checked passes 1 and unchecked 0. Rebuilding drops the check marks, so ReLoadItem must
    // follow to mark the current item's states again.
    m_pTree->PopulateTree(m_pShowLinks->isChecked() ? 1 : 0);
    m_pTree->ReLoadItem();
}
