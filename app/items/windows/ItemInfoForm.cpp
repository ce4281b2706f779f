/*
 * Shows a list of items beside the details of the selected one: name, notes, alternate name,
 * references, attribute states, link and audio. The constructor builds the child widgets, gives
 * them control ids, wires the list, type-ahead field and buttons to handlers, and lays them out.
 * OnInitialUpdate finishes the setup once. When the list's selection changes, ShowDetails copies
 * the item's fields into string members and UpdateControls pushes them into the widgets.
 * m_nShownRow skips reloading the row already shown and is reset when the list is refilled or
 * several rows are selected. Focus entering any filtered child turns the test keys off.
 */
#include "app/items/windows/ItemInfoForm.h"

#include "anatomy/TestKeys.h"
#include "app/items/ItemDisplayModel.h"
#include "app/items/ItemInfoList.h"
#include "app/session/SessionModel.h"
#include "platform/base/Strings.h"
#include "platform/ui/ControlId.h"
#include "platform/ui/Feedback.h"
#include "platform/ui/TextEdit.h"
#include "store/itemdlg/ItemDialogPictures.h"
#include "store/itemdlg/RemedyViewDlg.h"
#include "widgets/AutoRichEditCtrl.h"
#include "widgets/HyperLink.h"
#include "widgets/SXButton.h"

#include <QCursor>
#include <QEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <vector>

namespace {

// Caps both the type-ahead field's length and the text passed to the row search.
constexpr int kMaxTypeAhead = 259;

// Turns "\r\n" into "\n" before multi-line text goes into the fields.
QString ShownText(const std::string& text) {
    QString shown = QString::fromStdString(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return shown;
}

// A read-only line edit with a tooltip. It is parented to the page, so Qt deletes it with the
// page.
QLineEdit* ReadOnlyField(QWidget* parent, const char* tip) {
    auto* field = new QLineEdit(parent);
    field->setReadOnly(true);
    field->setToolTip(QString::fromLatin1(tip));
    return field;
}

}  // namespace

CItemInfoForm::CItemInfoForm(CSessionModel& session, CItemDisplayModel& items, QWidget* parent)
    : QWidget(parent), m_pSession(&session), m_pItems(&items), m_pList(new CItemInfoListCtrl(this)),
      m_pNotes(new CAutoRichEditCtrl(this)), m_pLink(new CHyperLink(this)), m_pAudio(new CSXButton(this)),
      m_pTest(new QPushButton(tr("&Test Selected Item(s)"), this)), m_pName(new QLabel(this)),
      m_pCount(new QLabel(tr("Item count: 00000"), this)), m_pTypeAhead(new QLineEdit(this)),
      m_pAlternate(ReadOnlyField(this, "Alternate name for item")), m_pAttributes(new CPlainTextEdit(this)),
      m_pReferences(ReadOnlyField(this, "References for item")) {
    SetControlId(this, IDD);
    auto* note = new QLabel(tr("Note: When this tab is active, all Tovric hotkeys are disabled."), this);
    auto* typeLabel = new QLabel(tr("Scroll to an item by typing a few letters:"), this);
    auto* alternateLabel = new QLabel(tr("Alternate name:"), this);
    auto* referencesLabel = new QLabel(tr("Literature reference:"), this);
    auto* urlLabel = new QLabel(tr("URL:"), this);
    auto* icon = new QLabel(this);
    icon->setPixmap(LoadItemIcon(IDI_ITEM_VIEW).pixmap(32, 32));
    const struct {
        QWidget* control;
        int id;
    } ids[] = {{note, IDC_NOTE},
               {m_pTest, IDC_TEST_SELECTED},
               {m_pName, IDC_ITEM_NAME},
               {typeLabel, IDC_TYPE_AHEAD_LABEL},
               {alternateLabel, IDC_ALTERNATE_LABEL},
               {m_pAlternate, IDC_ALTERNATE_NAME},
               {m_pTypeAhead, IDC_TYPE_AHEAD},
               {m_pList, IDC_ITEM_LIST},
               {m_pNotes, IDC_NOTES},
               {m_pAttributes, IDC_ATTRIBUTES},
               {referencesLabel, IDC_REFERENCES_LABEL},
               {m_pReferences, IDC_REFERENCES},
               {urlLabel, IDC_URL_LABEL},
               {m_pLink, IDC_URL},
               {m_pAudio, IDC_AUDIO},
               {icon, IDC_ICON},
               {m_pCount, IDC_ITEM_COUNT}};
    // Control ids are given only now, after every widget, including the labels made above, exists.
    for (const auto& entry : ids)
        SetControlId(entry.control, entry.id);
    m_pTypeAhead->setMaxLength(kMaxTypeAhead);
    m_pNotes->SetReadOnly(true);
    m_pAttributes->setReadOnly(true);
    m_pName->setTextInteractionFlags(Qt::TextSelectableByMouse);

    connect(m_pTest, &QPushButton::clicked, this, [this] { OnTestSelectedItems(); });
    connect(m_pAudio, &QPushButton::clicked, this, [this] { OnPlayAudio(); });
    connect(m_pTypeAhead, &QLineEdit::textChanged, this, [this] { OnTypeAhead(); });
    connect(m_pList, &CItemInfoListCtrl::RowsChanged, this, [this](bool refilled) { OnRowsChanged(refilled); });
    // Only notifications that carry a state change refresh the details, so other item changes
    // leave the shown fields as they are.
    connect(m_pList, &CListCtrl::ItemChanged, this, [this](NMLISTVIEW* info, LRESULT*) {
        if (info->uChanged & LVIF_STATE)
            ShowDetails();
    });
    connect(m_pList, &CListCtrl::DblClk, this, [this](NMITEMACTIVATE*, LRESULT*) { OnShowItemInfo(); });
    connect(m_pList, &CListCtrl::RClick, this, [this](NMITEMACTIVATE*, LRESULT*) { ShowContextMenu(); });
    // Typed keys belong to the page's fields: the test keys go off with the focus.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);

    // The list on the left; name, notes, states, references, link and audio on
    // the right. The list and the notes take what the page grows by.
    auto* layout = new QHBoxLayout(this);
    // The list gets stretch 1 in this column, so it takes the extra height that the labels and the
    // type-ahead field don't.
    auto* left = new QVBoxLayout;
    left->addWidget(note);
    left->addWidget(typeLabel);
    left->addWidget(m_pTypeAhead);
    left->addWidget(m_pList, 1);
    auto* bottomLeft = new QHBoxLayout;
    bottomLeft->addWidget(m_pCount);
    bottomLeft->addStretch(1);
    bottomLeft->addWidget(m_pTest);
    left->addLayout(bottomLeft);
    auto* right = new QVBoxLayout;
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(icon);
    nameRow->addWidget(m_pName, 1);
    nameRow->addWidget(m_pAudio);
    right->addLayout(nameRow);
    auto* fields = new QGridLayout;
    fields->addWidget(alternateLabel, 0, 0);
    fields->addWidget(m_pAlternate, 0, 1);
    fields->addWidget(referencesLabel, 1, 0);
    fields->addWidget(m_pReferences, 1, 1);
    fields->addWidget(urlLabel, 2, 0);
    fields->addWidget(m_pLink, 2, 1);
    right->addLayout(fields);
    // Notes and attribute states share the right column's extra height three to one.
    right->addWidget(m_pNotes, 3);
    right->addWidget(m_pAttributes, 1);
    layout->addLayout(left, 1);
    layout->addLayout(right, 1);
}

CItemInfoForm::~CItemInfoForm() = default;

// Runs once. Test and audio start disabled: ShowDetails enables Test once details are shown, and
// audio only for an item with an audio reference.
void CItemInfoForm::OnInitialUpdate() {
    if (m_bInitialized)
        return;
    m_pTest->setEnabled(false);
    m_pList->InitList(m_pItems);
    m_pNotes->setToolTip(tr("Notes for item"));
    m_pAudio->setToolTip(tr("Click to play audio file"));
    m_pAudio->setText(QString());
    m_pAudio->SetMaskedBitmap(LoadItemBitmap(IDB_AUDIO), 16, 16, kAudioMask);
    m_pAudio->setEnabled(false);
    QFont bold = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    bold.setBold(true);
    m_pName->setFont(bold);
    UpdateControls();
    m_bInitialized = true;
}

// Refilling clears m_nShownRow, so reselecting a row with the same index loads the new item in it
// instead of being skipped.
void CItemInfoForm::OnRowsChanged(bool refilled) {
    // Rows filled anew are other rows: the next selection shows its details again.
    if (refilled)
        m_nShownRow = -1;
    m_pCount->setText(QString::fromStdString(StrFormat("Item count: %d", m_pList->GetItemCount())));
}

// With two or more rows selected, the fields are cleared, the name shows kMultipleText and
// m_nShownRow becomes -1, so a later single selection reloads. With one row, the method returns
// early if that row is already shown: with row 5 shown, another change on row 5 does nothing. It
// also returns early with nothing selected or no item behind the row, and then Test is not enabled
// by this call.
void CItemInfoForm::ShowDetails() {
    const std::vector<int> rows = m_pList->GetSelectedRows();
    if (rows.size() >= 2) {
        m_strItemName = kMultipleText;
        m_strNotes.clear();
        m_strAlternateName.clear();
        m_strReferences.clear();
        m_strAttributes.clear();
        m_strLink.clear();
        m_strAudioRef.clear();
        m_pAudio->setEnabled(false);
        m_nShownRow = -1;
    } else {
        if (rows.empty() || rows.front() == m_nShownRow)
            return;
        const CItem* item = m_pList->GetRowItem(rows.front());
        if (item == nullptr)
            return;
        m_strItemName = item->m_ItemName;
        m_strNotes = item->m_Notes;
        m_strAlternateName = item->m_AlternateName;
        m_strReferences = item->m_References;
        m_strLink = item->m_HelpURL;
        m_strAudioRef = item->m_AudioRef;
        m_pAudio->setEnabled(!m_strAudioRef.empty());
        // The attribute state text is read from the display model by item id rather than taken
        // from the item.
        ReadItemAttributeStates(*m_pItems, item->GetId(), m_strAttributes);
        m_nShownRow = rows.front();
    }
    UpdateControls();
    m_pTest->setEnabled(true);
}

// Writes every string member into its widget. The link's text and its URL both come from
// m_strLink.
void CItemInfoForm::UpdateControls() {
    m_pName->setText(QString::fromStdString(m_strItemName));
    m_pAlternate->setText(QString::fromStdString(m_strAlternateName));
    m_pReferences->setText(ShownText(m_strReferences));
    m_pAttributes->setPlainText(ShownText(m_strAttributes));
    m_pLink->setText(QString::fromStdString(m_strLink));
    m_pLink->SetURL(m_strLink);
    m_pNotes->SetText(m_strNotes);
    m_pNotes->update();
}

// Scrolls to the first row whose text starts with the typed text. With no match (row -1), the list
// stays where it is.
void CItemInfoForm::OnTypeAhead() {
    const int row = m_pList->FindRowStartingWith(m_pTypeAhead->text().left(kMaxTypeAhead).toStdString());
    if (row >= 0)
        m_pList->EnsureVisible(row, false);
}

// With fewer than two rows selected, the test is turned on and the single-item window shows that
// item. If nothing is selected or the row has no item, the method returns before anything is
// turned on. With several rows, rows without an item are skipped and the rest are loaded as the
// display items after the test is turned on.
void CItemInfoForm::OnTestSelectedItems() {
    const std::vector<int> rows = m_pList->GetSelectedRows();
    if (rows.size() < 2) {
        CItem* item = rows.empty() ? nullptr : m_pList->GetRowItem(rows.front());
        if (item == nullptr)
            return;
        m_pSession->TurnOnItemTest(nullptr);
        m_pItems->ShowSingleItemWindow();
        m_pItems->SelectItem(nullptr, item, true);
        return;
    }
    std::vector<CItem*> items;
    for (int row : rows)
        if (CItem* item = m_pList->GetRowItem(row))
            items.push_back(item);
    m_pSession->TurnOnItemTest(nullptr);
    m_pItems->LoadDisplayItems(&items);
}

void CItemInfoForm::OnShowItemInfo() {
    const std::vector<int> rows = m_pList->GetSelectedRows();
    // Id 0 stands for "nothing to show", both when no row is selected and when the row has no id.
    const long iid = rows.empty() ? 0 : m_pList->GetRowItemId(rows.front());
    if (iid == 0)
        return;
    // keysOff lives for the dialog's whole modal run.
    CTestKeysOff keysOff;
    CRemedyViewDlg sheet(m_pItems, iid, this);
    sheet.DoModal();
}

void CItemInfoForm::OnPlayAudio() { PlayItemAudio(m_strAudioRef); }

// Both entries are enabled only while at least one row is selected. Each action carries its
// command id as data, and both reuse the same handlers as the button and double-click.
void CItemInfoForm::ShowContextMenu() {
    QMenu menu(tr("&Items"), window());
    const bool selected = m_pList->GetSelectedCount() > 0;
    QAction* info = menu.addAction(tr("&Show Item Info..."), this, [this] { OnShowItemInfo(); });
    QAction* test = menu.addAction(tr("&Test Item"), this, [this] { OnTestSelectedItems(); });
    info->setData(ID_SHOW_ITEM_INFO);
    test->setData(ID_TEST_ITEM);
    info->setEnabled(selected);
    test->setEnabled(selected);
    menu.exec(QCursor::pos());
}

// Any focus-in on a filtered child turns the test keys off. The event itself is then passed on
// unchanged.
bool CItemInfoForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn)
        EnableTestKeys(false);
    return QWidget::eventFilter(watched, event);
}
