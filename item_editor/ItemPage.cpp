/*
 * Builds the large bold name edit that every item page shares, runs each page's one-time set-up
 * once, and passes only the user's typing in that edit on to the owner as the item's new name.
 */
#include "item_editor/ItemPage.h"

#include "item_editor/MainListForm.h"
#include "store/core/TextWidths.h"
#include "widgets/TextLimit.h"

#include <QFont>
#include <QLineEdit>

CItemPage::CItemPage(UINT templateId, CMainListForm* owner, QWidget* parent)
    : CDialog(templateId, parent), m_pOwner(owner), m_pNameEdit(new QLineEdit(this)) {
    SetControlId(m_pNameEdit, IDC_ITEM_NAME);
    // Arial, 18 pixels high, extra bold.
    QFont bold(QStringLiteral("Arial"));
    bold.setPixelSize(18);
    bold.setWeight(QFont::ExtraBold);
    m_pNameEdit->setFont(bold);
    // A longer name than its column keeps cannot be typed.
    LimitTextBox(m_pNameEdit, widths::tblITEM::ItemName, "The item name");
    m_pNameEdit->setText(QStringLiteral("Item name"));
    connect(m_pNameEdit, &QLineEdit::textEdited, this, [this] {
        if (!m_bLoading)
            OnChangeName();
    });
}

void CItemPage::SetUp() {
    if (m_bSetUp)
        return;
    // The flag is set before OnSetUp runs, so a call to SetUp from inside it returns at once.
    m_bSetUp = true;
    OnSetUp();
}

bool CItemPage::OnInitDialog() {
    SetUp();
    return false;   // a page shown takes no focus from where the user is
}

void CItemPage::SetName(const std::string& name) {
    // The flag stays set for this call's scope, so edit signals the setText causes are not taken
    // as the user's.
    CRunningFlag loading(m_bLoading);
    m_strItemName = name;
    m_pNameEdit->setText(QString::fromStdString(name));
}

bool CItemPage::OnChangeName() {
    const std::string name = m_pNameEdit->text().toStdString();
    // Typing that leaves the text equal to the stored name, for example undoing back to it, writes
    // nothing.
    if (name == m_strItemName)
        return false;
    m_strItemName = name;
    m_pOwner->WriteItemName(name);
    return true;
}
