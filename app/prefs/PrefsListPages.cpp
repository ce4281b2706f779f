/*
 * Implements the preference pages that edit ordered name lists (dosages, potencies, filters, hold
 * trays) and the testers list. Fill copies the stored entries into the list box and remembers how
 * each name was shown. The list box's messages mark the page changed and collect ids to delete. On
 * OK or Apply, Save opens one write transaction and builds the pending changes: deletions first,
 * then the inserts, renames and moves from PlanListSave. It runs each through the subclass's
 * Execute, commits only if nothing failed, and otherwise aborts and calls ShowStored. Subclasses
 * supply StoredEntries, Execute, Saved and the delete and rename checks; the testers page instead
 * edits through the tester list and reloads it on OK and Cancel.
 */
#include "app/prefs/PrefsListPages.h"

#include "anatomy/TestKeys.h"
#include "app/items/HoldTrayCommands.h"
#include "app/session/SessionCommands.h"
#include "app/session/SessionModel.h"
#include "app/session/SessionSaveDialog.h"
#include "platform/base/Strings.h"
#include "platform/ui/ControlId.h"
#include "platform/ui/Prompter.h"
#include "store/core/OleDbErrors.h"
#include "store/session/SessionRows.h"
#include "widgets/PrefsOrderedListbox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

namespace {

// The button is parented to `parent`, so Qt deletes it with the page; the control id lets the
// page's controls be found by id.
QPushButton* Button(QWidget* parent, const char* text, int id) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    SetControlId(button, id);
    return button;
}

// The entries of a dosage, potency, filter or tray list.
template <class List>
std::vector<CStoredListEntry> Entries(const List* list) {
    // A null list gives an empty vector; otherwise each entry keeps its id, display name and
    // display order in list order.
    std::vector<CStoredListEntry> entries;
    if (list)
        for (const auto* entry : *list)
            entries.push_back({entry->GetId(), entry->m_DisplayName, entry->m_DisplayOrder});
    return entries;
}

}  // namespace

// Rows are taken in shown order and their index is the position to store. Stored entries with no
// row produce nothing here, because deletions come from the page's own record. Example: stored
// {7,"A",0},{9,"B",1} and rows [{9,"B"},{0,"C"},{7,"A"}] give Move 9 to 0, Insert "C" at 1 and
// Move 7 to 2.
std::vector<CListChange> PlanListSave(const std::vector<CListRow>& rows, const std::vector<CStoredListEntry>& stored) {
    std::vector<CListChange> changes;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const CListRow& row = rows[i];
        const long position = static_cast<long>(i);
        // Id 0 marks a row added on the page; a row left with empty text is dropped, not inserted.
        if (row.id == 0) {
            if (!row.text.empty())
                changes.push_back({CListChange::Insert, 0, row.text, position});
            continue;
        }
        const auto entry = std::find_if(stored.begin(), stored.end(),
                                        [&](const CStoredListEntry& candidate) { return candidate.id == row.id; });
        // A row whose id is not among the stored entries is skipped.
        if (entry == stored.end())
            continue;
        // A rename also carries the position, so a renamed row that moved needs no separate Move.
        if (row.text != entry->name)
            changes.push_back({CListChange::Rename, row.id, row.text, position});
        else if (position != entry->order)
            changes.push_back({CListChange::Move, row.id, row.text, position});
    }
    return changes;
}

// --- the ordered-list pages ---------------------------------------------------------------------

CPrefsOrderedListPage::CPrefsOrderedListPage(UINT templateId, const std::string& caption, CSessionModel& model,
                                             int listId, const Texts& texts, QWidget* parent)
    : CMessageTarget<CPropertyPage>(templateId, caption, parent), m_model(model),
      m_pList(new CPrefsOrderedListbox(this)), m_strNewEntry(texts.newEntry) {
    SetControlId(m_pList, listId);
    m_pList->SetTitle(texts.editorCaption);
    // A name typed in the list stops at the width its column keeps ("new dosage":
    // "A dosage name keeps at most 50 characters...").
    static_assert(kNameWidth == widths::tblDosages::DisplayName && kNameWidth == widths::tblPotencies::DisplayName &&
                  kNameWidth == widths::tblMitigatingFilters::DisplayName);
    // The list's width message names the entry without its "new " prefix: "new hold tray" becomes
    // "A hold tray name".
    std::string entry = texts.newEntry;
    if (entry.starts_with("new "))
        entry.erase(0, 4);
    m_pList->SetTextWidth(kNameWidth, "A " + entry + " name");
    auto* label = new QLabel(QString::fromUtf8(texts.label), this);
    label->setWordWrap(true);
    SetControlId(label, IDC_LABEL);
    QPushButton* insert = Button(this, "Insert at Current List Position", IDC_INSERT);
    connect(insert, &QPushButton::clicked, this, [this] { OnInsert(); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_pList, 1);
    layout->addWidget(insert, 0, Qt::AlignLeft);
}

bool CPrefsOrderedListPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    // The list is initialized with this page passed in; it is filled only after that.
    m_pList->Initialize(this, CPrefsOrderedListbox::kPageOptions);
    Fill();
    return true;
}

// m_shown maps each id to the text the list shows and the stored name. Rows uses it to tell an
// untouched row from a renamed one.
void CPrefsOrderedListPage::Fill() {
    m_pList->RemoveAll();
    m_shown.clear();
    for (const CStoredListEntry& entry : StoredEntries()) {
        m_pList->AddItem(entry.name, entry.id);
        // What the list made of the name (bytes that are no UTF-8 show otherwise):
        // a row still showing it was not renamed here.
        m_shown[entry.id] = {m_pList->GetItemText(m_pList->GetCount() - 1), entry.name};
    }
}

void CPrefsOrderedListPage::MarkChanged(bool changed) {
    SetModified(changed);
    m_bChanged = changed ? 1 : 0;
}

long CPrefsOrderedListPage::RowId(int index) const { return m_pList->GetItemData(index); }

// Without the substitution, a stored name that the list shows differently would come back as a
// Rename on every save. Each text is cut to kNameWidth, the width its column keeps.
std::vector<CListRow> CPrefsOrderedListPage::Rows() const {
    std::vector<CListRow> rows;
    for (int i = 0; i < m_pList->GetCount(); ++i) {
        const long id = RowId(i);
        std::string text = m_pList->GetItemText(i);
        // A row showing what it was filled with has the name it was filled with.
        if (const auto shown = m_shown.find(id); id != 0 && shown != m_shown.end() && shown->second.first == text)
            text = shown->second.second;
        rows.push_back({id, sessionrows::Cut(text, kNameWidth)});
    }
    return rows;
}

// Deleted rows are already gone from the list, so PlanListSave never sees them; their Delete
// changes come first.
std::vector<CListChange> CPrefsOrderedListPage::GetPendingChanges() const {
    std::vector<CListChange> changes;
    for (long id : m_deleted)
        changes.push_back({CListChange::Delete, id, {}, 0});
    for (CListChange& change : PlanListSave(Rows(), StoredEntries()))
        changes.push_back(std::move(change));
    return changes;
}

// `ran` becomes true when any Execute returns true. `stored` is true only if the transaction
// began, no failure reason was gathered, and the commit succeeded; otherwise the transaction is
// aborted.
void CPrefsOrderedListPage::Save() {
    bool ran = false;
    bool stored = false;
    std::string reason;
    {
        // The page's changes are stored together or not at all; a failure of one
        // is said once, in words, after the others were tried.
        CGatheredErrors failures(true);
        sessionrows::CWriteTransaction transaction;
        HRESULT hr = transaction.Begin(m_model.m_dataSource);
        if (FAILED(hr))
            DisplayOLEDBErrorRecords(hr);
        else
            for (const CListChange& change : GetPendingChanges())
                ran = Execute(change) || ran;
        stored = SUCCEEDED(hr) && failures.FirstReason().empty();
        if (stored && FAILED(hr = transaction.Commit())) {
            DisplayOLEDBErrorRecords(hr);
            stored = false;
        }
        if (!stored)
            transaction.Abort();
        // Gathering stops before the first reason is read, while still inside the scope.
        failures.Stop();
        reason = failures.FirstReason();
    }
    // The deletions and the changed mark are cleared whether or not the save was stored; on
    // failure ShowStored puts the list back to what is stored.
    m_deleted.clear();
    MarkChanged(false);
    if (!stored) {
        // Example text: "The changes to the list were not stored: <reason>", followed by "The list
        // shows what is stored."; without a reason there is no colon.
        AfxMessageBox("The changes to the list were not stored" + (reason.empty() ? std::string() : ": " + reason) +
                          "\n\nThe list shows what is stored.",
                      MB_OK | MB_ICONEXCLAMATION);
        ShowStored();
        return;
    }
    Saved(ran);
}

// With no selection (GetCurSel below 0), the new entry goes in at the top.
void CPrefsOrderedListPage::OnInsert() {
    const int selected = m_pList->GetCurSel();
    m_pList->InsertNewItem(selected < 0 ? 0 : selected, m_strNewEntry);
}

// lParam is the row index. Moves and renames only mark the page changed. The delete handler's
// result is returned to the list, and handlers return 1 when they refuse the deletion.
LRESULT CPrefsOrderedListPage::OnWindowMessage(UINT message, WPARAM /*wParam*/, LPARAM lParam) {
    const int index = static_cast<int>(lParam);
    switch (message) {
    case CPrefsOrderedListbox::WM_ITEM_MOVED:
        MarkChanged();
        return 0;
    case CPrefsOrderedListbox::WM_ITEM_DELETE:
        return OnDeleteRequest(index);
    case CPrefsOrderedListbox::WM_ITEM_ADDED:
        MarkChanged();
        // Item data 0 is what makes PlanListSave treat the row as an Insert.
        m_pList->SetItemData(index, 0);
        return 0;
    case CPrefsOrderedListbox::WM_ITEM_RENAMED:
        OnRenamed(index);
        return 0;
    default:
        return 0;
    }
}

// A row with id 0 was never stored, so deleting it only marks the page changed.
LRESULT CPrefsOrderedListPage::OnDeleteRequest(int index) {
    MarkChanged();
    if (const long id = RowId(index); id != 0)
        m_deleted.push_back(id);
    return 0;
}

void CPrefsOrderedListPage::OnRenamed(int /*index*/) { MarkChanged(); }

bool CPrefsOrderedListPage::OnApply() {
    // The flag is read before OnOK, because Save clears it through MarkChanged(false).
    const bool changed = m_bChanged != 0;
    OnOK();
    // CancelToClose runs after an apply that had changes; pages that set m_bCloseOnEveryApply call
    // it on every apply.
    if (changed || m_bCloseOnEveryApply)
        CancelToClose();
    return true;
}

void CPrefsOrderedListPage::OnOK() {
    // Save runs only when something was marked changed; OK on an untouched page stores nothing.
    if (m_bChanged)
        Save();
    CPropertyPage::OnOK();
}

// --- dosages and potencies -------------------------------------------------------------------------

CPrefsNamedListPage::CPrefsNamedListPage(const Table& table, CSessionModel& model, QWidget* parent)
    : CPrefsOrderedListPage(table.templateId, table.caption, model, table.listId, table.texts, parent),
      m_table(table) {
    // Dosage and potency pages call CancelToClose on every apply, even one with no changes.
    m_bCloseOnEveryApply = true;
}

// Each change runs as parameterized SQL on the table and key column named in m_table. Returning
// false keeps `ran` false for these pages; their Saved ignores it anyway.
bool CPrefsNamedListPage::Execute(const CListChange& change) {
    const std::string table = m_table.table;
    const std::string key = m_table.keyColumn;
    // A failure is shown and the save goes on; the list shows what was stored.
    switch (change.kind) {
    case CListChange::Delete:
        // With what refers to it, or (the session in progress or stored rows name
        // it, since it was asked) not at all, said in words; the list shows it again.
        DeleteTestCondition(m_model, m_table.table, m_table.keyColumn, change.id, RefusalSubject(change.id));
        break;
    case CListChange::Rename:
        // A rename writes the display order as well, since PlanListSave sends position changes
        // inside a Rename.
        m_model.ExecuteSQL("UPDATE " + table + " SET DisplayOrder = ?, DisplayName = ? WHERE " + key + " = ?;",
                           {CDBValue::Integer(change.order), CDBValue::Text(change.name), CDBValue::Integer(change.id)},
                           true);
        break;
    case CListChange::Move:
        m_model.ExecuteSQL("UPDATE " + table + " SET DisplayOrder = ? WHERE " + key + " = ?;",
                           {CDBValue::Integer(change.order), CDBValue::Integer(change.id)}, true);
        break;
    case CListChange::Insert:
        m_model.ExecuteSQL("INSERT INTO " + table + " (DisplayName, DisplayOrder) VALUES (?, ?);",
                           {CDBValue::Text(change.name), CDBValue::Integer(change.order)}, true);
        break;
    }
    return false;
}

std::vector<CStoredListEntry> CPrefsNamedListPage::StoredEntries() const { return m_table.entries(m_model); }

// The name comes from the last stored entry with the id; an unknown id leaves it empty, giving
// "The <noun> ''".
std::string CPrefsNamedListPage::RefusalSubject(long id) const {
    std::string name;
    for (const CStoredListEntry& entry : StoredEntries())
        if (entry.id == id)
            name = entry.name;
    return std::string("The ") + m_table.noun + " '" + name + "'";
}

// The check runs before the base handler, so a refused row is never added to m_deleted; 1 is
// returned to the list.
LRESULT CPrefsNamedListPage::OnDeleteRequest(int index) {
    // A dosage or potency that the session in progress, stored traces or tray items
    // were tested with stays in the list: the user is told at once.
    if (const long id = RowId(index); RefuseTestConditionDelete(m_model, m_table.table, m_table.keyColumn, id,
                                                                RefusalSubject(id)))
        return 1;
    return CPrefsOrderedListPage::OnDeleteRequest(index);
}

// The session list is reloaded from the database, the page is refilled from it, and observers are
// told through the table's announcement.
void CPrefsNamedListPage::Saved(bool /*ran*/) {
    m_table.load(m_model);
    Fill();
    m_table.announce(m_model);
}

// Cancel reloads the session's list, so it matches what is stored.
void CPrefsNamedListPage::OnCancel() { m_table.load(m_model); }

namespace {

// The session's dosage or potency list behind a page, and its announcement.
template <auto List, class Announcement>
struct NamedList {
    // List is a pointer to a CSessionDatabase member; get() passes its raw pointer, so a null list
    // gives no entries.
    static std::vector<CStoredListEntry> Stored(const CSessionModel& model) { return Entries((model.*List).get()); }
    static void Load(CSessionModel& model) { (model.*List)->LoadList(&model); }
    static void Announce(CSessionModel& model) {
        // A default-made command of the Announcement type is what the observers receive.
        Announcement cmd;
        model.NotifyObservers(nullptr, &cmd);
    }
};

using Dosages = NamedList<&CSessionDatabase::m_pDosageList, CUpdateDosageCmd>;
using Potencies = NamedList<&CSessionDatabase::m_pPotencyList, CUpdatePotencyCmd>;

// The braced texts are the page label, the list caption and the name given to a new row; then come
// the table, key column and noun used in SQL and messages, then the stored, load and announce
// functions.
const CPrefsNamedListPage::Table kDosages = {
    CPrefsDosagePage::IDD, "Dosages", CPrefsDosagePage::IDC_LIST,
    {"Use the list below to add, change or delete dosages.", "&Dosages:", "new dosage"}, "tblDosages", "DosageId",
    "dosage", &Dosages::Stored, &Dosages::Load, &Dosages::Announce};

const CPrefsNamedListPage::Table kPotencies = {
    CPrefsPotencyPage::IDD, "Potencies", CPrefsPotencyPage::IDC_LIST,
    {"Use the list below to add, change or delete potencies.", "&Potencies:", "new potency"}, "tblPotencies",
    "PotencyID", "potency", &Potencies::Stored, &Potencies::Load, &Potencies::Announce};

}  // namespace

CPrefsDosagePage::CPrefsDosagePage(CSessionModel& model, QWidget* parent)
    : CPrefsNamedListPage(kDosages, model, parent) {}

CPrefsPotencyPage::CPrefsPotencyPage(CSessionModel& model, QWidget* parent)
    : CPrefsNamedListPage(kPotencies, model, parent) {}

// --- filters ----------------------------------------------------------------------------------------------

CPrefsFiltersPage::CPrefsFiltersPage(CSessionModel& model, QWidget* parent)
    : CPrefsOrderedListPage(IDD, "Filters", model, IDC_LIST,
                            {"Use the list below to add, change or delete filters.", "&Filters:", "new filter"},
                            parent) {}

// Filters are read from the session's filter list, not through a Table.
std::vector<CStoredListEntry> CPrefsFiltersPage::StoredEntries() const {
    return Entries(m_model.m_pFilterList.get());
}

// Filter changes go through commands instead of SQL. Move uses the update command without a name,
// and every case returns true, so `ran` is set.
bool CPrefsFiltersPage::Execute(const CListChange& change) {
    switch (change.kind) {
    case CListChange::Delete: {
        CDeleteFilterCmd cmd(&m_model, change.id);
        cmd.Execute();
        break;
    }
    case CListChange::Insert: {
        CAddFilterCmd cmd(&m_model, change.name, change.order);
        cmd.Execute();
        break;
    }
    case CListChange::Rename: {
        CUpdateFilterCmd cmd(&m_model, change.name, change.order, change.id);
        cmd.Execute();
        break;
    }
    case CListChange::Move: {
        CUpdateFilterCmd cmd(&m_model, change.order, change.id);
        cmd.Execute();
        break;
    }
    }
    return true;
}

LRESULT CPrefsFiltersPage::OnDeleteRequest(int index) {
    // As the dosages: a filter something was tested with stays, said at once.
    const long id = RowId(index);
    // New rows (id 0) and ids missing from the filter list skip the refusal check and go to the
    // base handler.
    const CTestFilter* filter = id != 0 ? m_model.m_pFilterList->GetItemFromId(id) : nullptr;
    if (filter && RefuseTestConditionDelete(m_model, "tblMitigatingFilters", "FilterID", id,
                                            "The filter '" + filter->m_DisplayName + "'"))
        return 1;
    return CPrefsOrderedListPage::OnDeleteRequest(index);
}

// Reloads the filters, refills the page, then notifies that filters changed.
void CPrefsFiltersPage::Saved(bool /*ran*/) {
    m_model.ReloadFilterList();
    Fill();
    m_model.NotifyFiltersChanged(nullptr);
}

// --- hold trays --------------------------------------------------------------------------------------------

CPrefsHoldTraysPage::CPrefsHoldTraysPage(CSessionModel& model, QWidget* parent)
    : CPrefsOrderedListPage(IDD, "Hold Trays", model, IDC_LIST,
                            {"Use the list below to add, change or delete hold trays. Double click on a tray name "
                             "to rename.",
                             "&Hold Trays:", "new hold tray"},
                            parent) {}

std::vector<CStoredListEntry> CPrefsHoldTraysPage::StoredEntries() const {
    return Entries(m_model.m_pHoldTrayList.get());
}

// Returns 0 to allow the deletion and 1 to refuse it. A new row is allowed without a question. An
// id missing from the tray list is refused.
LRESULT CPrefsHoldTraysPage::OnDeleteRequest(int index) {
    const long id = RowId(index);
    if (id == 0) {
        MarkChanged();
        return 0;
    }
    const CHoldTray* tray = m_model.m_pHoldTrayList->GetItemFromId(id);
    if (!tray)
        return 1;
    // Built-in trays (any nonzero m_IsBuiltIn) are refused with a message.
    if (tray->m_IsBuiltIn != 0) {
        AfxMessageBox("The tray '" + tray->m_DisplayName + "' is one of the standard Tovric trays and cannot be deleted.",
                      MB_OK | MB_ICONINFORMATION);
        return 1;
    }
    if (!ConfirmTrayDeletion(*tray))
        return 1;
    // Only after confirmation is the id recorded; the tray leaves the database when Save runs.
    m_deleted.push_back(id);
    MarkChanged();
    return 0;
}

namespace {

// The texts joined with ", ", the first `shown` of them, then how many more.
std::string ListUpTo(const std::vector<std::string>& texts, std::size_t shown) {
    std::string list;
    for (std::size_t i = 0; i < texts.size() && i < shown; ++i)
        list += (i == 0 ? "" : ", ") + texts[i];
    if (texts.size() > shown)
        list += StrFormat(" and %zu more", texts.size() - shown);
    return list;
}

}  // namespace

// Returns true to delete. A failed load of stored items refuses the deletion, and its error was
// already shown. A tray that is empty in the session and in the file is deleted without asking.
// Otherwise the question lists up to 10 items per place and up to 5 sessions.
bool CPrefsHoldTraysPage::ConfirmTrayDeletion(const CHoldTray& tray) {
    // What the session in progress holds in the tray, and what the stored sessions
    // hold in it as the file has it now (another program may have stored more).
    std::vector<std::string> current;
    for (const CHoldTrayItem* item : tray.m_Items)
        current.push_back(item->GetDisplayString(&m_model));
    HRESULT hr = S_OK;
    const std::vector<CStoredTrayItems> stored = LoadStoredTrayItems(&m_model, tray.GetId(), hr);
    if (FAILED(hr))   // shown; the tray stays
        return false;
    if (current.empty() && stored.empty())
        return true;
    constexpr std::size_t kItemsShown = 10;
    constexpr std::size_t kSessionsShown = 5;
    std::string text = "The tray '" + tray.m_DisplayName + "' holds items.\n";
    if (!current.empty())
        text += "\nIn the session in progress: " + ListUpTo(current, kItemsShown) + ".\n";
    if (!stored.empty()) {
        // "session" takes an "s" unless exactly one stored session holds items.
        text += StrFormat("\nIn %zu stored session%s:\n", stored.size(), stored.size() == 1 ? "" : "s");
        for (std::size_t i = 0; i < stored.size() && i < kSessionsShown; ++i) {
            const CStoredTrayItems& session = stored[i];
            // A session with no client reads "[no client]"; the date uses the strftime-style
            // format shown.
            text += "    " + (session.client.empty() ? std::string("[no client]") : session.client) + ", " +
                    session.date.Format("%a %b %d, %Y %I:%M%p") + ": " + ListUpTo(session.items, kItemsShown) + "\n";
        }
        // Example: 7 stored sessions list 5 and end with "and 2 more sessions".
        if (stored.size() > kSessionsShown)
            text += StrFormat("    and %zu more sessions\n", stored.size() - kSessionsShown);
    }
    text += "\nDelete the tray?";
    if (!current.empty())
        text += " Its items leave the session in progress.";
    if (!stored.empty())
        text += " The stored sessions keep showing theirs under the name '" + tray.m_DisplayName + "'.";
    // MB_DEFBUTTON2 makes No the default, so Enter keeps the tray.
    return AfxMessageBox(text, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

// A new row only marks the page changed. An unknown id is ignored. A built-in tray (m_IsBuiltIn
// equal to 1) gets its stored name back in the list and does not mark the page changed.
void CPrefsHoldTraysPage::OnRenamed(int index) {
    const long id = RowId(index);
    if (id == 0) {
        MarkChanged();
        return;
    }
    const CHoldTray* tray = m_model.m_pHoldTrayList->GetItemFromId(id);
    if (!tray)
        return;
    if (tray->m_IsBuiltIn == 1) {
        AfxMessageBox("The tray '" + tray->m_DisplayName + "' is one of the standard Tovric trays and cannot be renamed.",
                      MB_OK | MB_ICONINFORMATION);
        m_pList->SetItemText(index, tray->m_DisplayName);
        return;
    }
    MarkChanged();
}

// Returns true when the change was carried out. An Insert with a blank name after trimming, or one
// that the tray list rejects, returns false.
bool CPrefsHoldTraysPage::Execute(const CListChange& change) {
    switch (change.kind) {
    case CListChange::Delete: {
        // The tray leaves the session once the whole save is stored.
        CDeleteHoldTrayCmd cmd(&m_model, change.id);
        if (cmd.Store())
            m_stored.push_back(change.id);
        return true;
    }
    case CListChange::Insert: {
        const std::string name = Trim(change.name);
        if (name.empty())
            return false;
        CHoldTray* tray = m_model.m_pHoldTrayList->AddNewHoldTray(&m_model, name.c_str(), static_cast<int>(change.order));
        if (!tray)
            return false;
        // change.order is the row's index from PlanListSave. Tagging that row with the new tray id
        // makes a later save from the open page treat it as stored, not as another Insert.
        m_pList->SetItemData(static_cast<int>(change.order), tray->GetId());
        CAddHoldTrayCmd cmd(&m_model, tray, name, change.order);
        cmd.Execute();
        return true;
    }
    case CListChange::Rename: {
        CUpdateHoldTrayCmd cmd(&m_model, change.name, change.order, change.id);
        cmd.Execute();
        return true;
    }
    case CListChange::Move: {
        CUpdateHoldTrayCmd cmd(&m_model, change.order, change.id);
        cmd.Execute();
        return true;
    }
    }
    return false;
}

// Each stored deletion is forgotten in the session only here, after the commit succeeded.
void CPrefsHoldTraysPage::Saved(bool ran) {
    for (const long trayId : m_stored) {
        CDeleteHoldTrayCmd cmd(&m_model, trayId);
        cmd.Forget();
    }
    m_stored.clear();
    // Adding and deleting renumbered the trays in memory only; they are now stored
    // at their positions, and the next apply compares against those.
    long position = 0;
    // Display orders become 0, 1, 2… in the tray list's order, so they match the positions just
    // stored.
    for (CHoldTray* tray : *m_model.m_pHoldTrayList)
        tray->m_DisplayOrder = position++;
    // Observers are told only when some change ran.
    if (ran) {
        CUpdateHoldTraysCmd cmd;
        m_model.NotifyObservers(nullptr, &cmd);
    }
}

// Reads every tray's stored name and order, keyed by TrayID, using the 1-based column numbers
// shown.
void CPrefsHoldTraysPage::ShowStored() {
    m_stored.clear();
    // Trays added in the save are not in the file; the others take their stored
    // names and places. The trays' items in the session in progress stay.
    struct Stored {
        std::string name;
        long order = 0;
    };
    std::map<long, Stored> stored;
    const HRESULT hr = sessionrows::LoadRows(m_model.m_dataSource, "SELECT TrayID, DisplayName, DisplayOrder FROM tblHoldTrays;",
                                             {}, [&](const CCommand& row) {
                                                 stored[sessionrows::Long(row, 1)] = {
                                                     sessionrows::Text(row, 2, kNameWidth), sessionrows::Long(row, 3)};
                                                 return S_OK;
                                             });
    CHoldTrayList& trays = *m_model.m_pHoldTrayList;
    // A failed read leaves the trays untouched but still refills and notifies below.
    if (SUCCEEDED(hr)) {   // else shown, and the list stays as it is
        std::vector<long> added;
        for (CHoldTray* tray : trays) {
            const auto it = stored.find(tray->m_TrayID);
            if (it == stored.end()) {
                added.push_back(tray->m_TrayID);
                continue;
            }
            tray->m_DisplayName = it->second.name;
            tray->m_DisplayOrder = it->second.order;
        }
        // Trays missing from the file were added during the failed save, so they are removed from
        // the session's list.
        for (const long trayId : added)
            trays.DeleteHoldTray(trayId);
        // By stored place; trays at one place keep their order.
        std::vector<std::pair<long, CHoldTray*>> places;
        for (CHoldTray* tray : trays)
            places.emplace_back(tray->m_DisplayOrder, tray);
        std::vector<std::size_t> at(places.size());
        for (std::size_t i = 0; i < at.size(); ++i)
            at[i] = i;
        // The sort goes by stored order, and equal orders keep their list index order. Example:
        // orders [2,0,2] for A, B, C give B, A, C.
        std::sort(at.begin(), at.end(), [&](std::size_t a, std::size_t b) {
            return places[a].first != places[b].first ? places[a].first < places[b].first : a < b;
        });
        std::vector<CHoldTray*> ordered;
        for (const std::size_t i : at)
            ordered.push_back(places[i].second);
        // The empty loop takes trays off the front until the list returns null, then the sorted
        // trays are put back in order.
        while (trays.GetFromFront() != nullptr) {
        }
        for (CHoldTray* tray : ordered)
            trays.AddToEnd(tray);
    }
    Fill();
    CUpdateHoldTraysCmd cmd;
    m_model.NotifyObservers(nullptr, &cmd);
}

// --- testers -------------------------------------------------------------------------------------------------

CPrefsTestersPage::CPrefsTestersPage(CSessionModel& model, QWidget* parent)
    : CPropertyPage(IDD, "Testers", parent), m_model(model), m_pList(new QListWidget(this)) {
    SetControlId(m_pList, IDC_LIST);
    // With sorting on, the Qt list keeps names in alphabetical order, whatever order Fill adds
    // them in.
    m_pList->setSortingEnabled(true);
    QPushButton* add = Button(this, "Add Tester...", IDC_ADD);
    QPushButton* edit = Button(this, "Edit Tester...", IDC_EDIT);
    QPushButton* remove = Button(this, "Delete Tester", IDC_DELETE);
    // The delete button is hidden and has no handler connected.
    remove->hide();
    connect(add, &QPushButton::clicked, this, [this] { OnAddTester(); });
    connect(edit, &QPushButton::clicked, this, [this] { OnEditTester(); });
    auto* buttons = new QVBoxLayout;
    for (QPushButton* button : {add, edit, remove})
        buttons->addWidget(button);
    buttons->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_pList, 1);
    layout->addLayout(buttons);
}

bool CPrefsTestersPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    Fill();
    // The first row is selected only when there is at least one tester.
    if (m_nTesters > 0)
        m_pList->setCurrentRow(0);
    return true;
}

void CPrefsTestersPage::Fill() {
    const CTesterList& testers = *m_model.m_pTesterList;
    m_nTesters = testers.GetCount();
    m_pList->clear();
    for (const CTester* tester : testers) {
        auto* item = new QListWidgetItem(QString::fromStdString(tester->m_FirstName + " " + tester->m_LastName));
        // Each item keeps its tester id under Qt::UserRole; OnEditTester reads it back.
        item->setData(Qt::UserRole, static_cast<qlonglong>(tester->GetId()));
        m_pList->addItem(item);
    }
}

void CPrefsTestersPage::LoadList() { m_model.m_pTesterList->LoadList(&m_model); }

void CPrefsTestersPage::OnAddTester() {
    CTesterNameDlg dialog(this);
    int result;
    {
        // The guard object lives only while the modal dialog runs.
        const CTestKeysOff keysOff;
        result = dialog.DoModal();
    }
    if (result != IDOK)
        return;
    // The tester is added to the list as typed, and the page is refilled from it.
    m_model.m_pTesterList->AddTester(&m_model, dialog.m_strFirstName.c_str(), dialog.m_strLastName.c_str());
    Fill();
}

void CPrefsTestersPage::OnEditTester() {
    QListWidgetItem* item = m_pList->currentItem();
    const long id = item ? static_cast<long>(item->data(Qt::UserRole).toLongLong()) : 0;
    // No current item, id 0, or an id missing from the tester list means nothing to edit.
    const CTester* tester = id != 0 ? m_model.m_pTesterList->GetItemFromId(id) : nullptr;
    if (!tester)
        return;
    CTesterNameDlg dialog(this);
    dialog.m_strFirstName = tester->m_FirstName;
    dialog.m_strLastName = tester->m_LastName;
    int result;
    {
        const CTestKeysOff keysOff;
        result = dialog.DoModal();
    }
    if (result != IDOK)
        return;
    // Cancel, unchanged names, or a failed update leave the item as it was.
    if (dialog.m_strFirstName == tester->m_FirstName && dialog.m_strLastName == tester->m_LastName)
        return;
    if (!m_model.m_pTesterList->UpdateTester(&m_model, id, dialog.m_strFirstName.c_str(),
                                             dialog.m_strLastName.c_str()))
        return;
    // The list keeps its order: the renamed entry takes its new place.
    item->setText(QString::fromStdString(dialog.m_strFirstName + " " + dialog.m_strLastName));
    m_pList->setCurrentItem(item);
}

bool CPrefsTestersPage::OnApply() {
    // OnOK reloads the tester list, and Fill then shows what was reloaded.
    OnOK();
    Fill();
    return true;
}

void CPrefsTestersPage::OnOK() {
    // Reloading happens before the base OK handling, on OK as on Cancel.
    LoadList();
    CPropertyPage::OnOK();
}

void CPrefsTestersPage::OnCancel() { LoadList(); }
