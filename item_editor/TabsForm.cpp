/*
 * Hosts the three item pages in a tab widget and serves the list form's IItemPages calls by
 * forwarding each to the page it concerns. OnInitialUpdate builds the pages once and registers
 * this form with the list form; until then m_pListForm is null, ShowItem and MirrorField do
 * nothing, and the other calls check their page pointer. The destructor unregisters through the
 * QPointer only while the list form still exists.
 */
#include "item_editor/TabsForm.h"

#include "item_editor/ItemDetailDlg.h"
#include "item_editor/MainListForm.h"
#include "item_editor/NotesDialog.h"
#include "item_editor/TreeDescrDialog.h"
#include "platform/ui/ControlId.h"
#include "store/itemdlg/ItemStateTree.h"

#include <QTabWidget>
#include <QVBoxLayout>

#include <cstdlib>

CTabsForm::CTabsForm(QWidget* parent) : QWidget(parent), m_pTabs(new QTabWidget(this)) {
    SetControlId(m_pTabs, 1509);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pTabs);
}

CTabsForm::~CTabsForm() {
    // The QPointer is null when the list form was destroyed first, and it is then left alone.
    if (CMainListForm* list = m_pListForm.data())
        list->SetPages(nullptr);
}

void CTabsForm::OnInitialUpdate(CMainListForm* listForm) {
    // A second call is ignored, so the pages are never built twice.
    if (m_pListForm)
        return;
    m_pListForm = listForm;
    // The pages are created without a parent; addTab below reparents them into the tab widget.
    m_pTree = new CTreeDescrDialog(listForm);
    m_pNotes = new CNotesDialog(listForm);
    m_pDetails = new CItemDetailDlg(listForm);
    m_pTabs->addTab(m_pTree, QStringLiteral("Attribute Tree"));
    m_pTabs->addTab(m_pNotes, QStringLiteral("Description"));
    m_pTabs->addTab(m_pDetails, QStringLiteral("Details"));
    // The pages set themselves up once, as they are built, not when first shown:
    // the list form fills them from the start.
    for (CItemPage* page : {static_cast<CItemPage*>(m_pTree), static_cast<CItemPage*>(m_pNotes),
                            static_cast<CItemPage*>(m_pDetails)})
        page->SetUp();
    m_pTabs->setCurrentIndex(0);
    // Registered last, so the list form only ever reaches pages that are already set up.
    listForm->SetPages(this);
}

void CTabsForm::ShowItem(const ItemPageValues& values) {
    if (!m_pListForm)
        return;
    if (values.iid == 0)
        m_pTree->Tree()->UncheckAll();
    // Notes go first, so any unstored notes of the previous item are reported before they are
    // replaced.
    m_pNotes->SetItem(values.iid, values.name, values.notes);
    m_pTree->SetItem(values.iid, values.name);
    m_pDetails->SetItem(values.iid, values.name);
    m_pDetails->SetAlternateName(values.alternateName);
    m_pDetails->SetAudioReference(values.audioRef);
    m_pDetails->SetReferences(values.references);
    m_pDetails->SetHelpReference(values.helpUrl);
    m_pDetails->SetImportance(values.relevance);
}

void CTabsForm::MirrorField(ItemPageField field, const std::string& text) {
    if (!m_pListForm)
        return;
    switch (field) {
    case ItemPageField::Name:
        m_pTree->SetName(text);
        m_pNotes->SetName(text);
        m_pDetails->SetName(text);
        break;
    case ItemPageField::AlternateName: m_pDetails->SetAlternateName(text); break;
    // strtof gives 0 for text that is not a number yet, such as "" or "-" while typing.
    case ItemPageField::Relevance: m_pDetails->SetImportance(std::strtof(text.c_str(), nullptr)); break;
    case ItemPageField::HelpUrl: m_pDetails->SetHelpReference(text); break;
    case ItemPageField::AudioRef: m_pDetails->SetAudioReference(text); break;
    case ItemPageField::References: m_pDetails->SetReferences(text); break;
    }
}

// Both report false before OnInitialUpdate has built the pages.
bool CTabsForm::IsDetailsModified() const { return m_pDetails && m_pDetails->IsModified(); }
bool CTabsForm::IsNotesModified() const { return m_pNotes && m_pNotes->IsModified(); }

void CTabsForm::ClearModified() {
    if (m_pDetails)
        m_pDetails->SetModified(false);
    if (m_pNotes)
        m_pNotes->SetModified(false);
}

bool CTabsForm::MayLeaveNotes() { return !m_pNotes || m_pNotes->MayLeave(); }

void CTabsForm::SayNotesUnstored() {
    if (m_pNotes)
        m_pNotes->SayUnstored();
}

void CTabsForm::TakeControlValues() {
    if (m_pDetails)
        m_pDetails->TakeControlValues();
}

void CTabsForm::PopulateTree() {
    if (!m_pTree)
        return;
    // m_pDetails is not checked on its own because OnInitialUpdate builds it together with
    // m_pTree.
    m_pTree->Tree()->PopulateTree(0);
    // Another database may hold other importance choices.
    m_pDetails->FillImportance();
}
