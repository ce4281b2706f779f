// The merge of item databases and the new destination file of an export.
//
// The merge copies a chosen set of items of one open item database into another,
// with their links and, when asked, the attributes and states first. The
// destination is what its file holds when the merge runs: its attributes and
// folders are read again first when another program committed since they were
// read, and each item is decided from the rows the file holds for it, read in the
// batch that writes it (the rows and links of all its items in one statement
// each), whose transaction keeps other writers out while it runs;
// so another program's commit costs the merge nothing beyond the items it meets,
// and a change memory missed (a grid of this program stores an emptied field as
// NULL) is met as well. An item of the source is the
// same as an item of the destination only when their names are one name
// (ItemNameKey, as every other place compares names, found by the file's name
// key): identifiers are
// given by each file on its own, so the same number in two files says nothing. An
// item whose name the destination lacks is added, under its own IID when that is
// free, else under a new one; the destination's item with that IID stays as it
// is. An item the destination holds is compared with the source's, fields and
// links, and what differs is written (an item found as the source has it is left
// as it was); when the caller keeps held items (the favourites exchange), it is
// left as it is but for the folders the source has it in, and counts as updated
// when it was put into one. No merge removes a link to one of the user's
// favourites folders (attribute 30), and each destination item takes at most one
// source item: a later one of the same name is refused, as is one without a
// name, which could be found by no one, and one whose identifier is no item's
// (below 1, or a row whose identifier the source could not read as a 32-bit
// integer): its links could not be told from another item's. Items are
// written in the order of the destination's rows they meet (WriteOrder) and
// committed in batches (CMergeBatch), each item under a savepoint of its own, and
// an item goes in whole or not at all: when its fields, the clearing of its links
// or any of its links cannot be written, the item is rolled back to its savepoint
// while the rest of its batch stays. Stop ends the batch and commits what was
// merged before it. A link the destination item carries already is no failure.
// The attribute tree is matched as items are (AttributeMatch.h): a source
// attribute or state is the user's only when it is the same by name in the same
// place, never by its number; what matches nothing comes in beside the user's
// rows under a number of its own when the tree is merged, and every item link
// goes to the user's state its state is or came in as, or is left out and
// counted. The tree is read, matched and written in one transaction. Memory
// follows the file: what is taken back in the file is taken back in memory too.
//
// Failures of one item never end the merge: they are counted as errors (a refused
// insert, a failed update, a link or link clearing that fails) and told after the
// merge in one worded box, however many items met the same refusal (a trigger of
// the file that refuses every link refuses every item). A failure of the file does: a full or failing disk, a
// damaged file, another program's lock held too long, or SQLite ending the batch's
// transaction by itself. No later item could be written either, so the merge stops
// there, after the one box that said what happened; the batch's items before the
// failure are committed when the file still takes them. One met while the
// attributes or states are copied ends the merge before its items. The summary reports the
// number of items asked for, also after a stop, and what became of them: added,
// updated, errors, and, when there are any, those left as they were (nothing of
// them was written: every field and link was as the source has them), those
// refused and those not stored after a failure of the file; an import of the tree
// the attributes and states added and matched; and the links left out.
//
// An export builds its new file under a work name beside the file chosen and
// renames it over that file only once the merge into it ended, so an export that
// fails or is never run leaves the chosen file as it was. Its failure is one box
// after the work file is gone, in the words of the export: a full disk, met as the
// template is copied or as the items are written, says so.
#include "store/item/ItemModel.h"

#include "platform/base/AppFolder.h"
#include "platform/base/OutputFile.h"
#include "platform/base/Result.h"
#include "platform/base/StableSort.h"
#include "platform/base/Strings.h"
#include "platform/data/Command.h"
#include "platform/data/ErrorInfo.h"
#include "platform/data/RowChange.h"
#include "platform/data/Session.h"
#include "platform/data/TextFold.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Feedback.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/WindowMessages.h"
#include "store/core/DataLoadDialog.h"
#include "store/core/OleDbErrors.h"
#include "store/item/AttributeGraph.h"
#include "store/item/AttributeMatch.h"
#include "store/item/Char.h"
#include "store/item/ItemNameClaim.h"
#include "store/item/ItemRecords.h"
#include "store/item/ReferringRows.h"
#include "widgets/ErrorUI.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr long kUserStatesCID = 30;
constexpr const char* kTemplateFile = "item_template.mdb";
constexpr const char* kExportFolder = "export";
constexpr std::size_t kFileNameChars = 259;   // a path buffer of 260, less its terminating zero
constexpr const char* kSourceLinksSql = "SELECT * FROM tblDESCR WHERE IID = ?;";

// An export that found no room: its work file is removed, and a file of the chosen
// name stays as it was (it is replaced only once the export ran through).
constexpr const char* kExportDiskFullText =
    "The disk is full: the export was not made, and nothing of it was left on the disk; a file of the name "
    "chosen is as it was. Make room on the disk, then try again.";
// What the database's own text of a batch SQLite rolled back says (ReportLost).
constexpr const char* kLostText = "The database rolled the merge's last items back.";

// A failure of the file rather than of one item: a full or failing disk, a damaged
// file, another program holding the lock. No later item could be written either.
bool IsFileFailure(HRESULT hr) {
    return hr != DB_E_DATAOVERFLOW && GetWordedFailureText(hr) != nullptr;
}

void SendLine(CDataLoadDialog& dialog, WPARAM line, const std::string& text) {
    SendMessage(&dialog, WM_DATALOAD_SETTEXT, line, reinterpret_cast<LPARAM>(text.c_str()));
}

// Commits the session's transaction: S_OK, or the failure, shown unless `quiet`
// (the user was told of the fault that ends the merge already), after which
// nothing of the transaction is in the file.
HRESULT CommitOrAbort(CSession& session, bool quiet) {
    const HRESULT hr = session.Commit();
    if (FAILED(hr)) {
        if (quiet)
            ClearErrorInfo();
        else
            DisplayOLEDBErrorRecords(hr);
        if (session.InTransaction())
            session.Abort();
    }
    return hr;
}

// While a merge runs, the files keep the pages of the rows it meets in memory:
// each item's links are read from the source, and its row and links from the
// destination, in the batch that writes them, and in SQLite's default cache of
// 2 MiB a file of a few thousand items would have its pages read again and again.
// Each cache has its size of before once the merge is done.
class CMergeCache {
public:
    explicit CMergeCache(CItemDatabase* db) : m_db(db) {
        CSession session;
        CCommand size;
        if (SUCCEEDED(session.Open(db->m_dataSource)) && size.Open(session, "PRAGMA cache_size;") == S_OK &&
            size.MoveFirst() == S_OK && size.GetInt64(1, m_before) == DBSTATUS_S_OK &&
            SUCCEEDED(db->ExecuteSQL(StrFormat("PRAGMA cache_size = %d;", -kCacheKiB), false)))
            m_set = true;
        ClearErrorInfo();
    }
    ~CMergeCache() {
        if (m_set && m_db->IsOpen())
            m_db->ExecuteSQL(StrFormat("PRAGMA cache_size = %lld;", static_cast<long long>(m_before)), false);
        ClearErrorInfo();
    }
    CMergeCache(const CMergeCache&) = delete;
    CMergeCache& operator=(const CMergeCache&) = delete;

private:
    static constexpr int kCacheKiB = 32 * 1024;
    CItemDatabase* m_db;
    std::int64_t m_before = 0;
    bool m_set = false;
};

// One transaction on the destination for one step of the merge. When the database
// runs a transaction of its caller's already, the step joins it and Commit is left
// to that caller.
class CMergeStep {
public:
    explicit CMergeStep(CItemDatabase* db) {
        if (db != nullptr && db->IsOpen() && SUCCEEDED(m_session.Open(db->m_dataSource)))
            m_owned = SUCCEEDED(m_session.StartTransaction());
    }
    ~CMergeStep() {
        if (m_owned)
            m_session.Abort();
    }
    CMergeStep(const CMergeStep&) = delete;
    CMergeStep& operator=(const CMergeStep&) = delete;

    // S_OK, or the failure (shown unless `quiet`) after which nothing of the step
    // is in the file.
    HRESULT Commit(bool quiet) {
        if (!m_owned)
            return S_OK;
        m_owned = false;
        return CommitOrAbort(m_session, quiet);
    }

private:
    CSession m_session;
    bool m_owned = false;
};

// The items go into the destination in batches: one transaction for up to
// kBatchItems items or kBatchTime, whichever comes first, with a savepoint per
// item. A commit per item would sync the file several times per item; a batch
// syncs it once. A failing item is rolled back to its savepoint alone and its
// neighbours stay; a batch whose commit fails, or that SQLite rolled back by
// itself (a full disk), takes its items with it; a process that dies loses at most
// the open batch, which the journal rolls back whole when the file is next opened.
// When the caller runs a transaction of its own, the batches join it and leave
// committing to the caller.
constexpr int kBatchItems = 100;
constexpr std::chrono::milliseconds kBatchTime(250);

HRESULT ReadLinksOf(const CSession& session, const std::vector<long>& iids,
                    std::unordered_map<long, std::vector<CDescrRecord>>& links);

class CMergeBatch {
public:
    explicit CMergeBatch(CItemDatabase* db) : m_db(db) {}
    ~CMergeBatch() {
        if (m_own && m_session.InTransaction())
            m_session.Abort();
    }
    CMergeBatch(const CMergeBatch&) = delete;
    CMergeBatch& operator=(const CMergeBatch&) = delete;

    bool IsOpen() const { return m_open; }
    // The session the batch's reads and writes run on, inside its transaction.
    const CSession& Session() const { return m_session; }
    // Open, with its transaction (its own or the caller's) still running.
    bool Runs() const { return m_open && m_session.TransactionRuns(); }
    bool IsFull() const {
        return m_items >= kBatchItems || std::chrono::steady_clock::now() - m_started >= kBatchTime;
    }

    // S_OK, or the failure (shown) after which no batch is open.
    HRESULT Begin() {
        m_items = 0;
        m_named = CNamedItems();
        m_heldLinks.clear();
        m_sourceLinks.clear();
        m_links = std::make_unique<CLinkBatch>();
        m_remove.reset();
        m_savepoint.reset();
        m_release.reset();
        m_started = std::chrono::steady_clock::now();
        HRESULT hr = m_session.IsOpen() ? S_OK : m_session.Open(m_db->m_dataSource);
        if (SUCCEEDED(hr)) {
            m_own = !m_session.TransactionRuns();
            // Keys another program made false since the last batch are made true in
            // a commit of their own, which the batches after need not repeat.
            if (m_own)
                KeyItemNames(m_db->m_dataSource);
            hr = m_own ? m_session.StartTransaction() : S_OK;
        }
        m_open = SUCCEEDED(hr);
        if (!m_open) {
            m_own = false;
            DisplayOLEDBErrorRecords(hr);
        }
        return hr;
    }

    // An item of the batch begins: the failure (shown) when the batch's
    // transaction is gone.
    HRESULT BeginItem() {
        ++m_items;
        m_saved = false;
        return Runs() ? S_OK : ReportLost();
    }
    // The savepoint the item's writes go under, set before its first write (an
    // item found as the source has it writes nothing and needs none); the failure
    // (shown, nothing written) when it cannot be set.
    HRESULT Savepoint() {
        if (m_saved)
            return S_OK;
        if (!Runs())
            return ReportLost();
        const HRESULT hr = Shown(Run(m_savepoint, "SAVEPOINT merge_item;"));
        m_saved = SUCCEEDED(hr);
        return hr;
    }
    // Keeps the item's writes in the batch, or takes them back. When they cannot be
    // taken back, the whole transaction goes, so that no half-written item is
    // committed: the batch's own, or the caller's it joined, which a commit would
    // otherwise store with the item in it. The merge stops there, as after a
    // transaction SQLite rolled back by itself.
    void EndItem(bool keep) {
        if (!Runs() || !std::exchange(m_saved, false))
            return;
        if (!keep && FAILED(Exec("ROLLBACK TO merge_item;"))) {
            if (m_own)
                m_session.Abort();
            else
                Exec("ROLLBACK;");
            return;
        }
        Run(m_release, "RELEASE merge_item;");
    }

    // The rows the file holds under the name keys of the batch's items (those of
    // `keys`, the items to come) and their links, read in one statement each,
    // inside the batch's transaction: no other program writes until it ends, and
    // the batch puts back what it writes itself (Put), so that each item is decided
    // on its rows as stored. S_OK, or the failure (shown).
    HRESULT ReadRows(const std::vector<std::u32string>& keys) {
        m_heldLinks.clear();
        HRESULT hr = m_named.Read(m_session, keys);
        if (SUCCEEDED(hr))
            hr = ReadLinksOf(m_session, m_named.Identifiers(), m_heldLinks);
        if (FAILED(hr))
            m_named = CNamedItems();
        return Shown(hr);
    }
    // The source's links of the items `iids` (those the batch is to merge), read in
    // one statement; when that read fails, each item reads its own as it comes.
    void ReadSourceLinks(const CDataSource& source, const std::vector<long>& iids) {
        CSession session;
        HRESULT hr = session.Open(source);
        if (SUCCEEDED(hr))
            hr = ReadLinksOf(session, iids, m_sourceLinks);
        if (FAILED(hr)) {
            m_sourceLinks.clear();
            ClearErrorInfo();
        }
    }
    // The source's links of item `iid`, read with the batch's, handed over once:
    // false when they were not read.
    bool TakeSourceLinks(long iid, std::vector<CDescrRecord>& links) {
        const auto it = m_sourceLinks.find(iid);
        if (it == m_sourceLinks.end())
            return false;
        links = std::move(it->second);
        m_sourceLinks.erase(it);
        return true;
    }
    // The items of that name key the file holds, in IID order; null when ReadRows
    // did not read that key.
    const std::vector<CItem>* Named(const std::u32string& key) const { return m_named.Find(key); }
    // What the batch knows of a name whose key it read and found no row of.
    NameRead FreeNames() const { return m_named.FreeNames(); }
    // The links item `iid` carries, read with its row, handed over once: false
    // when they were not read (or were handed over already).
    bool TakeHeldLinks(long iid, std::vector<CDescrRecord>& links) {
        const auto it = m_heldLinks.find(iid);
        if (it == m_heldLinks.end())
            return false;
        links = std::move(it->second);
        m_heldLinks.erase(it);
        return true;
    }
    // An item's row as an item of the batch wrote it (added, or its fields or links
    // changed), under its name's key.
    void Put(const std::u32string& key, CItem item) {
        m_heldLinks.erase(item.m_IID);
        m_named.Put(key, std::move(item));
    }
    // The links through the one writer, which reads each state's standing once in
    // the batch.
    LinkRowsWritten InsertLinks(const std::vector<LinkRow>& rows) { return m_links->Insert(m_session, rows); }
    // Deletes the links, each by its key, by one statement made once a batch: S_OK,
    // or the failure of one (not shown).
    HRESULT RemoveLinks(const std::vector<CDescrRecord>& links) {
        HRESULT hr = S_OK;
        if (!m_remove.has_value()) {
            m_remove.emplace();
            hr = m_remove->Create(m_session);
            if (SUCCEEDED(hr))
                hr = m_remove->SetText("DELETE FROM tblDESCR WHERE IID = ? AND CID IS ? AND CSID IS ?;");
            if (FAILED(hr))
                m_remove.reset();
        }
        for (auto link = links.begin(); SUCCEEDED(hr) && link != links.end(); ++link) {
            hr = m_remove->SetParams({CDBValue::Integer(link->m_IID.value),
                                      link->m_CID.Usable() ? CDBValue::Integer(link->m_CID.value) : CDBValue::Null(),
                                      link->m_CSID.Usable() ? CDBValue::Integer(link->m_CSID.value) : CDBValue::Null()});
            if (SUCCEEDED(hr))
                hr = m_remove->Execute();
        }
        return hr;
    }

    // S_OK when the batch's items are in the file (or in the caller's transaction);
    // else the failure, shown unless `quiet` (see CommitOrAbort), after which none
    // of them is. No batch is open after.
    HRESULT Commit(bool quiet) {
        const bool own = std::exchange(m_own, false);
        const bool runs = Runs();
        m_open = false;
        if (!runs)
            return quiet ? XACT_E_NOTRANSACTION : ReportLost();
        return own ? CommitOrAbort(m_session, quiet) : S_OK;
    }

private:
    HRESULT Exec(const char* sql) {
        CCommand command;
        return command.Execute(m_session, sql);
    }
    // A statement every item runs, made once a batch.
    HRESULT Run(std::optional<CCommand>& command, const char* sql) {
        if (!command.has_value()) {
            command.emplace();
            HRESULT hr = command->Create(m_session);
            if (SUCCEEDED(hr))
                hr = command->SetText(sql);
            if (FAILED(hr)) {
                command.reset();
                return hr;
            }
        }
        return command->Execute();
    }
    HRESULT ReportLost() {
        return Shown(ReportDataError(XACT_E_NOTRANSACTION, IID_ITransactionLocal, kLostText));
    }
    static HRESULT Shown(HRESULT hr) {
        if (FAILED(hr))
            DisplayOLEDBErrorRecords(hr);
        return hr;
    }

    CItemDatabase* m_db;
    CSession m_session;
    bool m_own = false;
    bool m_open = false;
    int m_items = 0;
    bool m_saved = false;   // the item's savepoint is set
    CNamedItems m_named;
    std::unordered_map<long, std::vector<CDescrRecord>> m_heldLinks;
    std::unordered_map<long, std::vector<CDescrRecord>> m_sourceLinks;
    std::unique_ptr<CLinkBatch> m_links;
    std::optional<CCommand> m_remove;
    std::optional<CCommand> m_savepoint;
    std::optional<CCommand> m_release;
    std::chrono::steady_clock::time_point m_started;
};

// What of the source's attribute tree the merge met: the match of its rows with
// the user's (AttributeMatch.h), which says where each source state's links go,
// on the user's attributes as read for it; what the user's file refused of the
// rows the match brings; what came in; and the links that found no state.
struct TreeMerge {
    CCharList held;   // the user's attributes and states as the match read them
    CTreeMatch match;
    // The rows the destination refused ("'name' (attribute CID): why"), told after
    // the merge in one box as the refused items are.
    std::vector<std::string> refused;
    int addedAttributes = 0;
    int addedStates = 0;
    // Links left out: their state is not the user's, nor came in (or the file
    // lost it meanwhile).
    int linksWithoutState = 0;
};

struct MergeCounts {
    int added = 0;
    int updated = 0;
    int kept = 0;          // items the destination held, left as they were
    int nameless = 0;      // refused: no name to store or to match by
    int twice = 0;         // refused: an earlier item of the merge took that item already
    int unidentified = 0;  // refused: no identifier an item can have (below 1, or beyond 32 bits)
    int errors = 0;
    bool writeFailed = false;   // the file refused a commit: it may lack what was merged
    bool fileFailed = false;    // the merge stopped at a failure of the file: the rest was not stored
};

enum class Outcome { Added, Updated, Kept, Nameless, Twice, Unidentified, Failed };

// What a merge goes by: how it treats the items the destination holds, and which
// of them have been merged onto.
struct MergeRules {
    bool keepHeld = false;     // items the destination holds keep their fields and links
    bool clearLinks = false;   // an updated item's links, its folders' aside, are replaced
    std::unordered_set<long> claimed;   // destination items an item of this merge went to
    TreeMerge* tree = nullptr;
};

// An item merged into the open batch: counted once the batch is committed, and
// taken out of memory again when it is not.
struct MergedItem {
    Outcome outcome = Outcome::Failed;
    long iid = 0;                  // the destination item (added: the new one)
    std::string name;              // the name as stored
    std::optional<CItem> before;   // an updated item as it was
    HRESULT failure = S_OK;        // why it failed, shown already
};

// Puts memory back as it was before the item was merged.
void TakeBack(CItemModel* dest, MergeRules& rules, const MergedItem& item) {
    rules.claimed.erase(item.iid);
    if (item.outcome == Outcome::Added) {
        dest->DeleteItem(item.iid);
    } else if (item.before.has_value()) {
        if (CItem* held = dest->FindItem(item.before->m_IID))
            *held = *item.before;
    }
}

// Ends the open batch: its items count as added, updated or kept when it commits;
// when it does not, memory takes them back and they count as errors, or, when the
// file failed or SQLite took the batch back, the merge ends (counts.fileFailed) and
// they are among those not stored. `told`: the user was told of the failure that
// ends the merge already, and no other box is shown.
void EndBatch(CMergeBatch& batch, CItemModel* dest, MergeRules& rules, std::vector<MergedItem>& merged,
              MergeCounts& counts, bool told) {
    if (!batch.IsOpen())
        return;
    const bool runs = batch.Runs();
    const HRESULT hr = batch.Commit(told);
    if (SUCCEEDED(hr)) {
        for (const MergedItem& item : merged)
            ++(item.outcome == Outcome::Added ? counts.added
                                              : item.outcome == Outcome::Kept ? counts.kept : counts.updated);
    } else {
        for (auto it = merged.rbegin(); it != merged.rend(); ++it)
            TakeBack(dest, rules, *it);
        counts.writeFailed = true;
        if (!runs || IsFileFailure(hr))
            counts.fileFailed = true;
        else
            counts.errors += static_cast<int>(merged.size());
    }
    merged.clear();
}

// The name an item is stored under, as the grids store a typed name: without blanks
// around it and cut to the column's width. Empty: the item has no usable name.
std::string StoredName(const std::string& name) {
    return Trim(Utf8Truncate(Trim(name), CItemRecord::kNameChars));
}

// An item of the list as the merge takes it: with its stored name's key, made
// once (empty: the item has no usable name).
struct PlannedItem {
    const CItem* item = nullptr;
    std::u32string key;
};

// The order the batches write the items in: by the row of the destination each
// one meets (the first the file holds under its name's key), the items of names
// the file lacks after them; each as the list has them where that decides nothing
// else. A batch of rows side by side in the file touches, and journals at its
// commit, a few pages of each table, where a batch of the list's order (by name)
// touches a page an item. Every item of one name meets the same row and items of
// two names never do, so the items of a name stay together in the list's order:
// the first of them still takes the row, and a later one is refused as before.
// Only the order is planned here, from the keys the file stores (read by their
// index, no name folded again); what each item meets is read in the batch that
// writes it, as the file holds it then, by its name. A list of one batch, or a
// file whose keys cannot be read so, is taken in the list's order.
std::vector<PlannedItem> WriteOrder(CItemModel* dest, CItemList* items) {
    std::vector<PlannedItem> order;
    if (items == nullptr)
        return order;
    order.reserve(static_cast<std::size_t>(items->GetCount()));
    for (POSITION pos = items->GetHeadPosition(); pos != nullptr;)
        if (const CItem* item = items->GetNext(pos); item != nullptr) {
            const std::string name = StoredName(item->m_ItemName);
            order.push_back({item, name.empty() ? std::u32string() : ItemNameKey(name)});
        }
    if (order.size() <= static_cast<std::size_t>(kBatchItems))
        return order;
    std::unordered_map<std::string, long> rows;
    {
        CSession session;
        CCommand query;
        HRESULT hr = session.Open(dest->m_dataSource);
        if (SUCCEEDED(hr))
            hr = query.Open(session, "SELECT NameKey, IID FROM tblITEM WHERE NameKey IS NOT NULL;");
        if (SUCCEEDED(hr))
            hr = query.MoveFirst();
        rows.reserve(static_cast<std::size_t>(dest->m_ItemList.GetCount()));
        std::string key;
        for (; hr == S_OK; hr = query.MoveNext()) {
            std::int64_t iid = 0;
            if (query.GetString(1, key) != DBSTATUS_S_OK || query.GetInt64(2, iid) != DBSTATUS_S_OK || iid < 1)
                continue;
            if (auto [at, added] = rows.emplace(key, static_cast<long>(iid)); !added && iid < at->second)
                at->second = static_cast<long>(iid);
        }
        ClearErrorInfo();
        if (FAILED(hr))
            return order;
    }
    std::vector<std::pair<long, std::size_t>> planned;   // the row met (none: LONG_MAX), the place in the list
    planned.reserve(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        const auto row = order[i].key.empty() ? rows.end() : rows.find(StoredKey(order[i].key));
        planned.emplace_back(row != rows.end() ? row->second : LONG_MAX, i);
    }
    std::sort(planned.begin(), planned.end());
    std::vector<PlannedItem> sorted;
    sorted.reserve(order.size());
    for (const auto& [row, place] : planned)
        sorted.push_back(std::move(order[place]));
    return sorted;
}

// Copies the source item's links onto `destIid`, all of them or (onlyCid not 0)
// those of one attribute; see MergeDescr. S_OK, the failure of a write (shown), or
// E_FAIL when the source's links could not be read.
HRESULT CopyLinks(CItemModel* source, CItemModel* dest, long sourceIid, long destIid, long onlyCid,
                  TreeMerge& tree, CMergeBatch* batch = nullptr);
// The source item's links a merge copies onto `destIid` (all of them or, onlyCid
// not 0, those of one attribute), each on the user's state the match puts its
// state on, as they are to be written; one whose state has no place there is left
// out (`tree` counts it). E_FAIL when they could not be read.
HRESULT ReadSourceLinks(CItemModel* source, long sourceIid, long destIid, long onlyCid, TreeMerge& tree,
                        std::vector<CDescrRecord>& links, CMergeBatch* batch = nullptr);
// Writes the links, each only where the destination holds its item and its state
// (ReferringRows.h); one the item carries already stays as it is, and one whose
// state the destination lacks is left out (`tree` counts it); in the batch's
// transaction through its writer, when a batch is given. S_OK, or the failure of
// a write (shown); `inserted` gets the number written.
HRESULT InsertLinks(CItemModel* dest, const std::vector<CDescrRecord>& links, TreeMerge& tree,
                    int* inserted = nullptr, CMergeBatch* batch = nullptr);

// Every link row of item `iid` in the file: S_OK, or the failure, not shown;
// `started`: the rows began to come before it.
HRESULT ReadLinks(const CDataSource& file, long iid, std::vector<CDescrRecord>& links, bool& started) {
    links.clear();
    started = false;
    CSession session;
    CCommand rows;
    HRESULT hr = session.Open(file);
    if (SUCCEEDED(hr))
        hr = rows.Open(session, kSourceLinksSql, {CDBValue::Integer(iid)});
    if (SUCCEEDED(hr))
        hr = rows.MoveFirst();
    started = SUCCEEDED(hr);
    CDescrRecord record;
    for (; hr == S_OK; hr = rows.MoveNext()) {
        record.ClearRecord();
        record.GetRow(rows);
        links.push_back(record);
    }
    return FAILED(hr) ? hr : S_OK;
}

// Every link row of the items `iids` in the file, in one statement, by item:
// S_OK, or the failure, not shown. Each item read has its entry, also one that
// carries no link.
HRESULT ReadLinksOf(const CSession& session, const std::vector<long>& iids,
                    std::unordered_map<long, std::vector<CDescrRecord>>& links) {
    links.clear();
    std::string marks;
    std::vector<CDBValue> params;
    for (long iid : iids) {
        links[iid];
        marks += marks.empty() ? "?" : ", ?";
        params.push_back(CDBValue::Integer(iid));
    }
    if (iids.empty())
        return S_OK;
    CCommand rows;
    HRESULT hr = rows.Open(session, "SELECT * FROM tblDESCR WHERE IID IN (" + marks + ");", params);
    if (SUCCEEDED(hr))
        hr = rows.MoveFirst();
    CDescrRecord record;
    for (; hr == S_OK; hr = rows.MoveNext()) {
        record.ClearRecord();
        record.GetRow(rows);
        if (record.m_IID.Usable())
            links[record.m_IID.value].push_back(record);
    }
    if (FAILED(hr))
        links.clear();
    return FAILED(hr) ? hr : S_OK;
}

// The links the destination item `iid` carries: S_OK, or the failure (shown).
HRESULT ReadHeldLinks(CItemModel* dest, long iid, std::vector<CDescrRecord>& links) {
    bool started = false;
    const HRESULT hr = ReadLinks(dest->m_dataSource, iid, links, started);
    if (FAILED(hr))
        DisplayOLEDBErrorRecords(hr);
    return hr;
}

template<class T>
bool SameNumber(const CNumberField<T>& a, const CNumberField<T>& b) {
    return a.status == b.status && (a.status != DBSTATUS_S_OK || a.value == b.value);
}

bool SameText(const CTextField& a, const CTextField& b) {
    return a.status == b.status && (a.status != DBSTATUS_S_OK || a.value == b.value);
}

bool SameLink(const CDescrRecord& a, const CDescrRecord& b) {
    return SameNumber(a.m_CID, b.m_CID) && SameNumber(a.m_CSID, b.m_CSID) && SameNumber(a.m_X, b.m_X) &&
           SameText(a.m_TXT, b.m_TXT) && SameText(a.m_Notes, b.m_Notes) && SameNumber(a.m_SEQ, b.m_SEQ);
}

// What writing the source's `links` onto an item that carries `held` changes, when
// its links but those to folders are to be the source's (`clear`) or are only
// added to: the held links that go (cleared, and not as the source has them) and
// the source's links that come. A link the item keeps stays as it is, so a link
// the source has as the item has it is not written again. `whole`: the item
// carries a key twice (a file without the key index), and the keys cleared go
// whole before all the source's links are copied. A link to a state the source
// has none of stays: the source says nothing of it.
struct LinkWrites {
    std::vector<CDescrRecord> removed;
    std::vector<CDescrRecord> added;
    bool whole = false;
    bool Any() const { return whole || !removed.empty() || !added.empty(); }
};

LinkWrites PlanLinks(const std::vector<CDescrRecord>& held, const std::vector<CDescrRecord>& links, bool clear,
                     const CTreeMatch& match) {
    using Key = std::pair<std::int64_t, std::int64_t>;
    auto key = [](const CDescrRecord& link) {
        return Key(link.m_CID.Usable() ? link.m_CID.value : INT64_MIN, link.m_CSID.Usable() ? link.m_CSID.value : INT64_MIN);
    };
    // A clearing takes every link whose attribute is not the folders' to a state the
    // source has too: of a state of the user's own the source says nothing.
    auto cleared = [clear, &match](const CDescrRecord& link) {
        return clear && link.m_CID.Usable() && link.m_CID.value != kUserStatesCID && link.m_CSID.Usable() &&
               match.Matches(link.m_CSID.value);
    };
    // An item has a few links: sorted vectors find them without a node a link.
    using Keyed = std::pair<Key, const CDescrRecord*>;
    const auto byKey = [](const Keyed& a, const Keyed& b) { return a.first < b.first; };
    LinkWrites writes;
    std::vector<Keyed> source;   // the first of a key, as the insert keeps it
    source.reserve(links.size());
    for (const CDescrRecord& link : links)
        source.emplace_back(key(link), &link);
    StableSort(source.begin(), source.end(), byKey);
    std::vector<Key> kept;
    kept.reserve(held.size());
    for (const CDescrRecord& link : held) {
        const Keyed wanted(key(link), nullptr);
        const auto it = std::lower_bound(source.begin(), source.end(), wanted, byKey);
        const bool same = it != source.end() && it->first == wanted.first && SameLink(*it->second, link);
        if (cleared(link) && !same)
            writes.removed.push_back(link);
        else
            kept.push_back(wanted.first);
    }
    std::sort(kept.begin(), kept.end());
    writes.whole = std::adjacent_find(kept.begin(), kept.end()) != kept.end();
    if (writes.whole) {
        // Each key the clearing takes goes whole, twins and all, before every link
        // of the source is written.
        writes.removed.clear();
        for (const CDescrRecord& link : held)
            if (cleared(link))
                writes.removed.push_back(link);
    }
    for (const CDescrRecord& link : links)
        if (!std::binary_search(kept.begin(), kept.end(), key(link)))
            writes.added.push_back(link);
    return writes;
}

// Deletes the links, each by its key, in the batch; the failure of one (shown).
HRESULT RemoveLinks(CMergeBatch& batch, const std::vector<CDescrRecord>& links) {
    if (links.empty())
        return S_OK;
    const HRESULT hr = batch.RemoveLinks(links);
    if (FAILED(hr))
        DisplayOLEDBErrorRecords(hr);
    return hr;
}

// The destination item a source item of that name goes to, of the items the file
// holds under the name (`named`, in IID order); null for none. Of two items of one
// name (a file from before the name rule may hold the same letters with accents in
// two forms), the one not yet merged onto whose name is exactly the source's, so
// that a copy of such a file meets each item as it is. A row whose identifier is no
// 32-bit integer is no item a merge can write to.
const CItem* HeldItem(const std::vector<CItem>& named, const MergeRules& rules, const std::string& name) {
    const CItem* first = nullptr;
    for (const CItem& item : named) {
        if (item.m_IID == 0)
            continue;
        if (first == nullptr)
            first = &item;
        if (named.size() > 1 && item.m_ItemName == name && rules.claimed.count(item.m_IID) == 0)
            return &item;
    }
    return first;
}

// Whether the file holds an item with that identifier: S_OK when it does, S_FALSE
// when not, else the failure (shown).
HRESULT HoldsIdentifier(const CSession& session, long iid) {
    CCommand query;
    HRESULT hr = query.Open(session, "SELECT 1 FROM tblITEM WHERE IID = ?;", {CDBValue::Integer(iid)});
    if (SUCCEEDED(hr))
        hr = query.MoveFirst();
    if (FAILED(hr)) {
        DisplayOLEDBErrorRecords(hr);
        return hr;
    }
    return hr == S_OK ? S_OK : S_FALSE;
}

// Merges one item into the open batch under its own savepoint; `merged` says how.
// An item is the destination's item of the same name (in any letter case) or none:
// an identifier alone never makes two items the same, since two files number their
// items each on its own. The destination's item is read from the file in the
// batch, fields and links, and compared as stored; memory takes what is written.
// Failed: nothing of it is left, in the file or in memory.
Outcome MergeItem(CItemModel* source, CItemModel* dest, const PlannedItem& planned, MergeRules& rules,
                  CMergeBatch& batch, MergedItem& merged, std::span<const PlannedItem> upcoming) {
    const CItem& q = *planned.item;
    if (q.m_IID < 1)
        return Outcome::Unidentified;   // identifiers start at 1: no link can be its own
    merged.name = StoredName(q.m_ItemName);
    if (merged.name.empty())
        return Outcome::Nameless;   // a nameless item could be found by no one
    // The rows of the names of this item and those after it, read at once; the
    // batch keeps them as its items write them.
    const std::vector<CItem>* named = batch.Named(planned.key);
    if (named == nullptr) {
        std::vector<std::u32string> keys{planned.key};
        std::vector<long> iids{q.m_IID};
        for (const PlannedItem& later : upcoming) {
            if (!later.key.empty())
                keys.push_back(later.key);
            if (later.item->m_IID >= 1)
                iids.push_back(later.item->m_IID);
        }
        merged.failure = batch.ReadRows(keys);
        if (FAILED(merged.failure))
            return Outcome::Failed;
        batch.ReadSourceLinks(source->m_dataSource, iids);
        named = batch.Named(planned.key);
    }
    const CItem* const existing = named != nullptr ? HeldItem(*named, rules, merged.name) : nullptr;
    if (existing != nullptr && rules.claimed.count(existing->m_IID) != 0)
        return Outcome::Twice;   // its name is an earlier item's of this merge
    merged.failure = batch.BeginItem();
    if (FAILED(merged.failure))
        return Outcome::Failed;

    HRESULT hr = E_FAIL;   // S_OK: the item and all its links are written
    CItem written;         // the item's row as the file holds it then
    if (existing != nullptr) {
        const long held = existing->m_IID;
        merged.iid = held;
        // The source's fields and links against the item's as stored: only what
        // differs is written, and an item found as the source has it is left as it
        // was. A held item (the favourites exchange) only goes into the source's
        // folders.
        const bool clear = rules.clearLinks && !rules.keepHeld;
        std::vector<CDescrRecord> links;
        std::vector<CDescrRecord> heldLinks;
        hr = ReadSourceLinks(source, q.m_IID, held, rules.keepHeld ? kUserStatesCID : 0, *rules.tree, links, &batch);
        if (SUCCEEDED(hr) && !batch.TakeHeldLinks(held, heldLinks))
            hr = ReadHeldLinks(dest, held, heldLinks);
        if (SUCCEEDED(hr)) {
            CItem wanted(*existing);
            if (!rules.keepHeld) {
                wanted.m_ItemName = merged.name;
                wanted.m_Notes = q.m_Notes;
                wanted.m_AlternateName = q.m_AlternateName;
                wanted.m_Relevance = q.m_Relevance;
                wanted.m_References = q.m_References;
                wanted.m_HelpURL = q.m_HelpURL;
                wanted.m_AudioRef = q.m_AudioRef;
            }
            const bool fields = !SameItemFields(*existing, wanted);
            const LinkWrites writes = PlanLinks(heldLinks, links, clear, rules.tree->match);
            merged.outcome = fields || writes.Any() ? Outcome::Updated : Outcome::Kept;
            // Memory takes the item as the file holds it after the merge, and has
            // it back as it was when the item is taken back.
            if (const CItem* inMemory = dest->FindItem(held); inMemory != nullptr && !SameItemFields(*inMemory, wanted))
                merged.before = *inMemory;
            // Nothing to write and memory as stored: nothing to do for the fields.
            if (fields || merged.before.has_value() || writes.Any())
                hr = batch.Savepoint();
            if (SUCCEEDED(hr) && (fields || merged.before.has_value()))
                hr = dest->UpdateItemFields(*existing, wanted);
            if (SUCCEEDED(hr))
                hr = RemoveLinks(batch, writes.removed);
            int linked = 0;
            if (SUCCEEDED(hr))
                hr = InsertLinks(dest, writes.whole ? links : writes.added, *rules.tree, &linked, &batch);
            if (SUCCEEDED(hr))
                written = std::move(wanted);
            // Links to states the destination lacks were all it would have taken.
            if (!fields && !writes.whole && writes.removed.empty() && linked == 0)
                merged.outcome = Outcome::Kept;
        }
    } else {
        // A new item: under its own identifier when that is free, else under a new one,
        // so that the item holding the identifier stays as it is.
        CItem copy(q);
        copy.m_ItemName = merged.name;
        hr = batch.Savepoint();
        if (SUCCEEDED(hr))
            hr = HoldsIdentifier(batch.Session(), q.m_IID);
        if (hr == S_OK)
            copy.m_IID = 0;
        // The batch read the name's rows in its transaction and found none.
        if (SUCCEEDED(hr))
            hr = dest->AddNewItem(&copy, named != nullptr && named->empty() ? batch.FreeNames() : NameRead::NotRead);
        // A refused insert counts as an error, and an error in the summary has said
        // why; a batch SQLite took back is told as the merge ends.
        if (hr == DB_E_INTEGRITYVIOLATION && batch.Runs())
            DisplayOLEDBErrorRecords(hr);
        if (SUCCEEDED(hr)) {
            merged.outcome = Outcome::Added;
            merged.iid = copy.m_IID;
            hr = CopyLinks(source, dest, q.m_IID, copy.m_IID, 0, *rules.tree, &batch);
            written = std::move(copy);
        }
    }
    merged.failure = hr;

    const bool kept = SUCCEEDED(hr) && batch.Runs();
    batch.EndItem(kept);
    if (!kept) {
        if (merged.outcome == Outcome::Added || merged.before.has_value())
            TakeBack(dest, rules, merged);
        return Outcome::Failed;
    }
    if (merged.outcome != Outcome::Kept)
        batch.Put(planned.key, std::move(written));
    rules.claimed.insert(merged.iid);
    return merged.outcome;
}

// Why the destination did not take a row of the tree in, as its refusal box says it.
std::string StateRefusal(const CCharState& state, const std::string& why) {
    return StrFormat("'%s' (attribute %ld): %s", state.m_CharStateName.c_str(), state.m_CID, why.c_str());
}

std::string AttributeRefusal(const CChar& attribute, const std::string& why) {
    return StrFormat("attribute '%s' (%ld): %s", attribute.m_CharName.c_str(), attribute.m_CID, why.c_str());
}

// The database's own words for a write it refused (a trigger, a constraint),
// gathered rather than shown.
std::string RefusalReason(HRESULT hr) {
    std::string reason;
    {
        CGatheredErrors refusal;
        DisplayOLEDBErrorRecords(hr);
        reason = refusal.FirstReason();
    }
    return reason.empty() ? "refused" : reason;
}

// Every key of a key column of the file: S_OK, or the failure (not shown).
HRESULT ReadKeys(const CSession& session, const char* sql, std::unordered_set<long>& keys) {
    CCommand rows;
    HRESULT hr = rows.Open(session, sql);
    if (SUCCEEDED(hr))
        hr = rows.MoveFirst();
    for (; hr == S_OK; hr = rows.MoveNext())
        if (std::int64_t key = 0; rows.GetInt64(1, key) == DBSTATUS_S_OK)
            keys.insert(static_cast<long>(key));
    return FAILED(hr) ? hr : S_OK;
}

// Whether the file holds links to state `csid` of attribute `cid` (to any state
// of it, `csid` 0), which another program may leave behind when it deletes the
// state: S_OK, or the failure (shown).
HRESULT LinksLeftAt(const CSession& session, long cid, long csid, bool& linked) {
    CCommand query;
    HRESULT hr = query.Open(session, "SELECT 1 FROM tblDESCR WHERE CID = ? AND (? = 0 OR CSID = ?) LIMIT 1;",
                            {CDBValue::Integer(cid), CDBValue::Integer(csid), CDBValue::Integer(csid)});
    if (SUCCEEDED(hr))
        hr = query.MoveFirst();
    linked = hr == S_OK;
    if (FAILED(hr))
        DisplayOLEDBErrorRecords(hr);
    return FAILED(hr) ? hr : S_OK;
}

// A state just written under the number `csid` the file gave it, which links left
// behind name: it takes the number above every link of its attribute (above the
// file's every state as well, as the file gave it the next), so that it holds
// none of them. S_OK, or the failure (shown).
HRESULT MoveAboveLinksLeft(CSession& session, long cid, long& csid) {
    bool linked = false;
    HRESULT hr = LinksLeftAt(session, cid, csid, linked);
    if (FAILED(hr) || !linked)
        return hr;
    CCommand above;
    hr = above.Open(session, "SELECT max(CSID) FROM tblDESCR WHERE CID = ?;", {CDBValue::Integer(cid)});
    if (SUCCEEDED(hr))
        hr = above.MoveFirst();
    std::int64_t highest = csid;
    if (hr == S_OK)
        above.GetInt64(1, highest);
    const long moved = std::max(csid, static_cast<long>(highest)) + 1;
    if (SUCCEEDED(hr)) {
        CCommand move;
        hr = move.Execute(session, "UPDATE tblCS SET CSID = ? WHERE CSID = ?;",
                          {CDBValue::Integer(moved), CDBValue::Integer(csid)});
    }
    if (FAILED(hr)) {
        DisplayOLEDBErrorRecords(hr);
        return hr;
    }
    csid = moved;
    return S_OK;
}

// An attribute just written under the number `cid` the file gave it, which rows
// left behind name (`named`: the numbers the file's states and attributes name,
// or links): it takes the number above all of them. S_OK, or the failure (shown).
HRESULT MoveAttributeAboveRowsLeft(CSession& session, const std::unordered_set<long>& named, long& cid) {
    bool linked = named.count(cid) != 0;
    HRESULT hr = linked ? S_OK : LinksLeftAt(session, cid, 0, linked);
    if (FAILED(hr) || !linked)
        return hr;
    long moved = cid;
    for (const long number : named)
        moved = std::max(moved, number);
    CCommand above;
    hr = above.Open(session, "SELECT max(CID) FROM tblDESCR;");
    if (SUCCEEDED(hr))
        hr = above.MoveFirst();
    if (std::int64_t highest = 0; hr == S_OK && above.GetInt64(1, highest) == DBSTATUS_S_OK)
        moved = std::max(moved, static_cast<long>(highest));
    ++moved;
    if (SUCCEEDED(hr)) {
        CCommand move;
        hr = move.Execute(session, "UPDATE tblCHAR SET CID = ? WHERE CID = ?;",
                          {CDBValue::Integer(moved), CDBValue::Integer(cid)});
    }
    if (FAILED(hr)) {
        DisplayOLEDBErrorRecords(hr);
        return hr;
    }
    cid = moved;
    return S_OK;
}

// The parts of the tree a step writes.
enum TreeParts { kAttributeRows = 1, kStateRows = 2 };

// Writes the rows the match brings and the Link Attributes the user's matched
// states gain, on the step's transaction: each new row under the source's number
// when no row of the file holds it, else under a new one the file gives, so that
// no row of the user's is taken for another. A row the file refuses, or whose
// attribute, parent or the attribute it leads to did not come in, is said in
// `tree.refused`, and nothing of it is written. S_OK, or the failure of the file
// that ended it (shown).
HRESULT WriteTree(CItemModel* dest, TreeMerge& tree, int parts, const std::function<void()>& statesBegin) {
    CTreeMatch& match = tree.match;
    const std::vector<CTreeMatch::Attribute>& attributes = match.Attributes();
    const std::vector<CTreeMatch::State>& states = match.States();
    CSession session;
    HRESULT hr = session.Open(dest->m_dataSource);
    std::unordered_set<long> cids;
    std::unordered_set<long> csids;
    if (SUCCEEDED(hr) && (parts & kAttributeRows) != 0 && !match.AttributeOrder().empty())
        // The attributes, and the numbers of attributes that states and attributes
        // another program left behind belong to: a new attribute of such a number
        // would take them as its own.
        hr = ReadKeys(session, "SELECT CID FROM tblCHAR UNION SELECT ParentChar FROM tblCHAR UNION SELECT CID FROM tblCS;",
                      cids);
    if (SUCCEEDED(hr) && (parts & kStateRows) != 0)
        hr = ReadKeys(session, "SELECT CSID FROM tblCS;", csids);
    if (FAILED(hr)) {
        DisplayOLEDBErrorRecords(hr);
        return hr;
    }
    // Refused, or the failure of the file (shown) that ends the writing.
    const auto refusedFor = [&](const RowWritten& written, std::string& why) {
        if (IsFileFailure(written.hr)) {
            DisplayOLEDBErrorRecords(written.hr);
            return written.hr;
        }
        if (FAILED(written.hr))
            why = RefusalReason(written.hr);
        return S_OK;
    };

    for (const int index : match.AttributeOrder()) {
        if ((parts & kAttributeRows) == 0)
            break;
        const CChar& attribute = *attributes[static_cast<std::size_t>(index)].row;
        const long parent = match.ParentToWrite(index);
        if (parent < 0) {
            tree.refused.push_back(AttributeRefusal(attribute, "its parent attribute did not come in"));
            continue;
        }
        // (The folders' attribute is 30 in every file: it comes in only where the
        // file lacks it, and its folders are the user's orphaned ones' home.)
        const bool folders = attribute.m_CID == kUserStatesCID;
        bool own = folders || cids.count(attribute.m_CID) == 0;
        if (own && !folders) {
            bool linked = false;
            if (const HRESULT failed = LinksLeftAt(session, attribute.m_CID, 0, linked); FAILED(failed))
                return failed;
            own = !linked;
        }
        CCharRecord record;
        record.m_CID = {static_cast<std::int32_t>(attribute.m_CID), own ? DBSTATUS_S_OK : DBSTATUS_S_IGNORE};
        record.m_CharName.Set(attribute.m_CharName, CCharRecord::kNameChars);
        record.m_Notes.Set(attribute.m_Notes, CCharRecord::kNotesChars);
        record.m_Required = {static_cast<std::int16_t>(attribute.m_Required ? 1 : 0), DBSTATUS_S_OK};
        record.m_DeltaType.Set(attribute.m_DeltaType, CCharRecord::kDeltaTypeChars);
        record.m_MultistateType = {attribute.m_MultistateType, DBSTATUS_S_OK};
        record.m_Availability = {attribute.m_Availability, DBSTATUS_S_OK};
        record.m_Reliability = {attribute.m_Reliability, DBSTATUS_S_OK};
        record.m_Units.Set(attribute.m_Units, CCharRecord::kUnitsChars);
        record.m_Tolerance = {attribute.m_Tolerance, DBSTATUS_S_OK};
        record.m_TolerancePercent = {static_cast<std::int16_t>(attribute.m_TolerancePercent ? 1 : 0), DBSTATUS_S_OK};
        record.m_StatesUsed = {static_cast<std::int16_t>(attribute.m_StatesUsed), DBSTATUS_S_OK};
        record.m_ParentChar = {static_cast<std::int32_t>(parent), DBSTATUS_S_OK};
        const RowWritten written = InsertAttribute(session, record);
        std::string why;
        if (const HRESULT failed = refusedFor(written, why); FAILED(failed))
            return failed;
        if (why.empty() && written.missing != MissingParent::None)
            why = "its parent attribute is not in this database";
        if (!why.empty()) {
            tree.refused.push_back(AttributeRefusal(attribute, why));
            continue;
        }
        long key = own ? attribute.m_CID : static_cast<long>(written.key);
        // The number the file gave may be one such rows name too: the attribute
        // moves above them.
        if (const HRESULT failed = own || folders ? S_OK : MoveAttributeAboveRowsLeft(session, cids, key);
            FAILED(failed))
            return failed;
        cids.insert(key);
        match.SetAttributeDest(index, key);
        ++tree.addedAttributes;
    }

    if ((parts & kStateRows) == 0)
        return S_OK;
    if (statesBegin)
        statesBegin();
    for (std::size_t at = 0; at < states.size(); ++at) {
        const CTreeMatch::State& placed = states[at];
        const CCharState& state = *placed.row;
        if (placed.gains) {
            // A state of the user's that led nowhere leads where the source's does.
            const long to = attributes[static_cast<std::size_t>(placed.link)].dest;
            if (to == 0)
                continue;
            const RowWritten written = LeadStateTo(session, placed.held->m_CID, placed.held->m_CSID, to);
            std::string why;
            if (const HRESULT failed = refusedFor(written, why); FAILED(failed))
                return failed;
            if (!why.empty() || written.missing != MissingParent::None)
                tree.refused.push_back(StateRefusal(
                    *placed.held, StrFormat("it was not led to the attribute '%s' (%s)",
                                            attributes[static_cast<std::size_t>(placed.link)].row->m_CharName.c_str(),
                                            why.empty() ? "another program changed it" : why.c_str())));
            continue;
        }
        if (!placed.brought)
            continue;
        const long cid = attributes[static_cast<std::size_t>(placed.attribute)].dest;
        if (cid == 0) {
            tree.refused.push_back(StateRefusal(state, "its attribute did not come in"));
            continue;
        }
        long linkChar = 0;
        if (state.m_LinkChar != 0) {
            linkChar = placed.link >= 0 ? attributes[static_cast<std::size_t>(placed.link)].dest : 0;
            if (linkChar == 0) {
                tree.refused.push_back(StateRefusal(
                    state, StrFormat("the attribute it leads to (%ld) did not come in", state.m_LinkChar)));
                continue;
            }
        }
        // Its own number only where nothing of the user's file names it: not a
        // state, nor links another program left after deleting their state, which
        // a new state of that number would take as its own.
        bool own = csids.count(state.m_CSID) == 0;
        if (own) {
            bool linked = false;
            if (const HRESULT failed = LinksLeftAt(session, cid, state.m_CSID, linked); FAILED(failed))
                return failed;
            own = !linked;
        }
        CCharStateRecord record;
        record.m_CharStateName.Set(state.m_CharStateName, CCharStateRecord::kNameChars);
        record.m_Notes.Set(state.m_Notes, CCharStateRecord::kNotesChars);
        record.m_CID = {static_cast<std::int32_t>(cid), DBSTATUS_S_OK};
        record.m_CSID = {static_cast<std::int32_t>(state.m_CSID), own ? DBSTATUS_S_OK : DBSTATUS_S_IGNORE};
        record.m_Implicit = {static_cast<std::int16_t>(state.m_Implicit ? 1 : 0), DBSTATUS_S_OK};
        record.m_LinkChar = {static_cast<std::int32_t>(linkChar), DBSTATUS_S_OK};
        record.m_MaxValue = {state.m_MaxValue, DBSTATUS_S_OK};
        record.m_MinValue = {state.m_MinValue, DBSTATUS_S_OK};
        const RowWritten written = InsertState(session, record);
        std::string why;
        if (const HRESULT failed = refusedFor(written, why); FAILED(failed))
            return failed;
        if (why.empty() && written.missing != MissingParent::None)
            why = written.missing == MissingParent::Attribute ? "its attribute is not in this database"
                                                                : "the attribute it leads to is not in this database";
        if (!why.empty()) {
            tree.refused.push_back(StateRefusal(state, why));
            continue;
        }
        long key = own ? state.m_CSID : static_cast<long>(written.key);
        // The number the file gave may be one such links name too: the state
        // moves above them.
        if (const HRESULT failed = own ? S_OK : MoveAboveLinksLeft(session, cid, key); FAILED(failed))
            return failed;
        csids.insert(key);
        match.SetStateDest(static_cast<int>(at), key);
        ++tree.addedStates;
    }
    return S_OK;
}

// The tree's step of a merge, in one transaction: the user's attributes and
// states read in it, matched with the source's (`bring` says what may come in),
// checked for a cycle the rows brought would close (`check`), and what the match
// brings written (`parts`; `statesBegin` is called as the states' turn comes).
// S_OK; S_FALSE when the import is refused for such a
// cycle, whose words are in `cycle` (nothing written); or the failure (shown),
// after which what was written before it stays when the step commits. Memory
// reads the attributes again from the file.
HRESULT MergeTree(CItemModel* source, CItemModel* dest, TreeMerge& tree, CTreeMatch::Bring bring, bool check,
                  int parts, std::string* cycle = nullptr, const std::function<void()>& statesBegin = {}) {
    HRESULT written = S_OK;
    HRESULT hr = S_OK;
    {
        CMergeStep step(dest);
        written = tree.held.LoadList(dest);   // shown when it fails
        if (SUCCEEDED(written)) {
            tree.match.Plan(*source->m_pCharList, tree.held, bring);
            if (check)
                if (std::string closed = tree.match.NewCycle(); !closed.empty()) {
                    if (cycle != nullptr)
                        *cycle = std::move(closed);
                    return S_FALSE;   // the step is taken back as it goes
                }
            written = WriteTree(dest, tree, parts, statesBegin);
        }
        hr = step.Commit(IsFileFailure(written));
    }
    // Nothing the step wrote is there when its commit failed: no link may go to it.
    if (FAILED(hr))
        tree.match.ForgetBrought();
    dest->ReloadChars();
    return FAILED(written) ? written : hr;
}

// The suggested name without the characters a file name may not carry in the
// database's world, cut to what the dialog's name buffer holds.
std::string CleanFileName(const std::string& suggested) {
    std::string name;
    for (char c : suggested)
        if (std::string_view("\"/\\[]:;=,").find(c) == std::string_view::npos)
            name += c;
    return Utf8Truncate(name, kFileNameChars);
}

// A chosen file that may not be written (OutputFile.h), in the words of the rule.
void ShowCreateFailure(const std::string& path, long err) {
    AfxMessageBox(StrFormat("Failed to create file '%s'. (%s)", path.c_str(), OutputFileErrorText(err).c_str()),
                  MB_OK | MB_ICONERROR);
}

void ShowSystemError(int err, const char* text) {
    ErrorUI(Win32ErrorFromErrno(err), text);
}

// The Win32 error of a file that could not be made or closed: ERROR_DISK_FULL
// when there was no room on the disk or in the user's quota.
long RoomError(int err) {
    return err == ENOSPC || err == EDQUOT ? ERROR_DISK_FULL : Win32ErrorFromErrno(err);
}

// The template could not be copied (a Win32 error): no room, or another failure.
void ShowCopyFailure(long err) {
    if (err == ERROR_DISK_FULL)
        AfxMessageBox(kExportDiskFullText, MB_OK | MB_ICONERROR);
    else
        ErrorUI(err, "There was an error creating the new database file.");
}

// The one box of the items the destination refused (a trigger or a constraint of
// the file, a value too large), however many items met the same refusal; the
// summary counts them among the errors. Or, when SQLite rolled a batch back by
// itself, the box that says the merge stopped there, with the refusal that made it.
void ShowItemFailures(const CGatheredErrors& gathered, int refused, bool isExport) {
    std::string reason = gathered.FirstReason();
    const bool lost = gathered.Has(XACT_E_NOTRANSACTION);
    if (reason == kLostText)
        reason.clear();
    if (!reason.empty() && reason.back() != '.')
        reason += '.';
    const char* const merge = isExport ? "export" : "import";
    std::string text;
    if (lost) {
        text = StrFormat("The database rolled the %s's last items back by itself%s%s\nThey were not stored, and the "
                         "%s stopped there.",
                         merge, reason.empty() ? "." : ": ", reason.c_str(), merge);
    } else if (refused > 0 && !reason.empty()) {
        // Refused for more than one reason (two rules of the file): each reason
        // with the items it refused, so that none is told as another's.
        if (gathered.Several()) {
            reason.clear();
            for (const auto& [why, items] : gathered.Reasons())
                if (why != kLostText)
                    reason += StrFormat("\n%s: %s%s", items == 1 ? "1 item" : StrFormat("%d items", items).c_str(),
                                        why.c_str(), !why.empty() && why.back() == '.' ? "" : ".");
        } else {
            reason = " " + reason;
        }
        text = StrFormat("The %s refused %s:%s\n%s not %s", isExport ? "new database" : "database",
                         refused == 1 ? "an item" : StrFormat("%d items", refused).c_str(), reason.c_str(),
                         refused == 1 ? "It was" : "They were", isExport ? "exported." : "imported, and the database "
                                                                                          "keeps what it held before "
                                                                                          "for them.");
    } else {
        return;
    }
    AfxMessageBox(text, MB_OK | MB_ICONERROR);
}

// The one box of what of the source's attribute tree the destination did not take
// (TreeMerge): the states and attributes it refused, each with why. Nothing when
// it took all.
void ShowTreeRefusals(const TreeMerge& tree, bool isExport) {
    const std::size_t refused = tree.refused.size();
    if (refused == 0)
        return;
    std::string text = StrFormat("The %s did not take %s of the attribute tree:", isExport ? "new database" : "database",
                                 refused == 1 ? "a part" : StrFormat("%zu parts", refused).c_str());
    for (const std::string& line : tree.refused)
        text += "\n" + line + (line.empty() || line.back() == '.' ? "" : ".");
    text += StrFormat("\n%s not %s, and no item was linked to %s.", refused == 1 ? "It was" : "They were",
                      isExport ? "exported" : "imported", refused == 1 ? "it" : "them");
    AfxMessageBox(text, MB_OK | MB_ICONERROR);
}

// A copy of the template under a work name beside `target` ("." + its name +
// six random characters), so that it can later be renamed over `target` in one
// step; empty after a message.
std::string MakeWorkCopy(const std::string& templatePath, const std::string& target) {
    const fs::path chosen(target);
    std::string workName(1, '.');
    workName.append(chosen.filename().string()).append(".XXXXXX");
    std::string work = (chosen.parent_path() / workName).string();
    const int fd = ::mkstemp(work.data());
    if (fd < 0) {
        ShowCopyFailure(RoomError(errno));
        return {};
    }
    const int in = ::open(templatePath.c_str(), O_RDONLY | O_CLOEXEC);
    long copied = in < 0 ? Win32ErrorFromErrno(errno) : CopyFileData(in, fd);
    if (in >= 0)
        ::close(in);
    if (::close(fd) != 0 && copied == ERROR_SUCCESS)
        copied = RoomError(errno);
    std::error_code ec;
    if (copied != ERROR_SUCCESS) {
        fs::remove(work, ec);
        ShowCopyFailure(copied);
        return {};
    }
    // The template may be write-protected; the new database must not be.
    fs::permissions(work, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
    if (ec) {
        fs::remove(work);
        ShowSystemError(ec.value(), "There was an error setting file attributes.");
        return {};
    }
    return work;
}

}  // namespace

bool CItemModel::MergeDatabase(CItemModel* source, CItemModel* dest, CItemList* items, bool isExport,
                               bool mergeAttributes, bool clearLinks, bool userStatesOnly, bool keepHeldItems) {
    CWaitCursor wait;
    if (source == nullptr || !source->IsOpen()) {
        if (dest != nullptr)
            dest->DropExport();
        AfxMessageBox("Source item database error.", MB_OK | MB_ICONERROR);
        return false;
    }
    if (dest == nullptr)
        return false;
    // Attributes that would make the user's attribute tree endless are refused
    // before anything of the file is merged.
    if (!isExport && mergeAttributes && RefuseEndlessAttributeTree(*source, *dest, userStatesOnly, kNothingImportedText))
        return false;

    // The refusals of items are told once, after the merge, however often they came;
    // an export tells every failure so, its attributes' too, in the words of the export.
    std::optional<CGatheredErrors> gathered;
    if (!dest->m_strExportTarget.empty())
        gathered.emplace(true);
    auto progress = std::make_unique<CDataLoadDialog>(1, nullptr);
    SendLine(*progress, 0, "Performing database operation. This may take several minutes. Please wait.");
    SendLine(*progress, 1, "");
    // The destination as its file holds it now, not as it was read when it opened:
    // another program may have added, renamed or removed items and folders since.
    // The items themselves are found by the file's name keys, which a file from
    // another program may lack.
    dest->ReadAgainIfChanged();
    KeyItemNames(dest->m_dataSource);
    CMergeCache sourceCache(source);
    CMergeCache destCache(dest);
    // Where the source's rows go in the user's file, and the rows that come in.
    TreeMerge tree;
    // A failure of the file there ends the merge before its items: none could be written.
    HRESULT attributes = S_OK;
    if (mergeAttributes) {
        // The favourites exchange brings items, folders and who is in them: the
        // folders come into the user's own folder attribute, and no other row of
        // the other file comes with them (the folder attribute does when the
        // user's file lacks it, as the folders' home).
        SendLine(*progress, 0, isExport ? "Exporting attributes..." : "Importing new attributes...");
        std::string cycle;
        attributes = MergeTree(source, dest, tree,
                               userStatesOnly ? CTreeMatch::Bring::Folders : CTreeMatch::Bring::Everything, !isExport,
                               kAttributeRows | kStateRows, &cycle, [&] {
                                   SendLine(*progress, 0,
                                            isExport ? "Exporting attribute states..."
                                                     : "Importing new attribute states...");
                               });
        if (attributes == S_FALSE) {
            // Another program changed the user's attributes since they were checked.
            progress->DestroyWindow();
            progress.reset();
            gathered.reset();
            AfxMessageBox(EndlessAttributeTreeText(source->m_strPath, cycle, kNothingImportedText),
                          MB_OK | MB_ICONERROR);
            return false;
        }
    } else {
        // Only the items' links go by the match: each to the user's state the
        // source's is, or nowhere.
        tree.match.Plan(*source->m_pCharList, *dest->m_pCharList, CTreeMatch::Bring::Nothing);
    }

    // The source's whole list asked for (Import All, a colleague's favourites): the
    // rows it passed over for their identifier were asked for too, and are refused.
    MergeCounts counts;
    counts.fileFailed = IsFileFailure(attributes);
    if (items != nullptr && items == &source->m_ItemList)
        counts.unidentified = source->m_nRowsWithoutIdentifier;
    const int count = (items != nullptr ? items->GetCount() : 0) + counts.unidentified;
    // "1 item", any other number "items".
    const char* const itemsWord = count == 1 ? "item" : "items";
    SendLine(*progress, 0, StrFormat(isExport ? "Exporting %d %s..." : "Importing %d %s...", count, itemsWord));
    SendLine(*progress, 1, "");
    MergeRules rules;
    rules.keepHeld = keepHeldItems;
    rules.clearLinks = clearLinks;
    rules.tree = &tree;
    CMergeBatch batch(dest);
    std::vector<MergedItem> merged;   // the open batch's items
    if (!gathered.has_value())
        gathered.emplace(false);
    // The items' links are read from the source in one read transaction rather than
    // one per item; not when the source is the destination's own file, whose
    // readers would keep every batch from committing.
    CReadGroup reading;
    std::error_code sameFile;
    if (!fs::equivalent(source->m_dataSource.GetPath(), dest->m_dataSource.GetPath(), sameFile))
        reading.Begin(source);
    const std::vector<PlannedItem> order = WriteOrder(dest, items);
    int number = 0;
    bool stop = false;
    for (std::size_t at = 0; at < order.size() && !stop && !counts.fileFailed; ++at) {
        const CItem* q = order[at].item;
        ++number;
        MergedItem item;
        Outcome outcome = Outcome::Failed;
        if (!batch.IsOpen())
            item.failure = batch.Begin();
        // The names of the items after this one that a batch may take, whose rows
        // the batch reads with this one's.
        const std::span<const PlannedItem> upcoming =
            std::span(order).subspan(at + 1, std::min(order.size() - at - 1, static_cast<std::size_t>(kBatchItems - 1)));
        if (batch.IsOpen())
            outcome = MergeItem(source, dest, order[at], rules, batch, item, upcoming);
        // A batch that could not begin, that SQLite took back, or an item that met a
        // failure of the file: the merge ends with this item, which is among those
        // not stored. A failure of the file was shown where it happened; a batch
        // lost for another reason is shown as it ends.
        const bool fileFailed = !batch.Runs() || IsFileFailure(item.failure);
        if (fileFailed)
            counts.fileFailed = true;
        else if (outcome == Outcome::Nameless)
            ++counts.nameless;
        else if (outcome == Outcome::Twice)
            ++counts.twice;
        else if (outcome == Outcome::Unidentified)
            ++counts.unidentified;
        else if (outcome == Outcome::Failed)
            ++counts.errors;
        else
            merged.push_back(std::move(item));
        // The line is set for every item; the window repaints, and Stop is
        // pressed, when the batch ends and the thread's events are handled.
        SendLine(*progress, 1, StrFormat("%d: %s", number, q->m_ItemName.c_str()));
        stop = progress->m_bStopLoad;
        if (stop || fileFailed || batch.IsFull()) {
            EndBatch(batch, dest, rules, merged, counts, fileFailed && IsFileFailure(item.failure));
            PumpMessages();
            stop = stop || progress->m_bStopLoad;
        }
    }
    EndBatch(batch, dest, rules, merged, counts, false);
    reading.End();
    progress->DestroyWindow();
    progress.reset();
    gathered->Stop();

    // A new export file takes the place of the one chosen once the merge into it
    // ran to its end or to the user's Stop, as every file write went through.
    if (!dest->m_strExportTarget.empty()) {
        if (counts.writeFailed || counts.fileFailed) {
            dest->DropExport();
            AfxMessageBox(gathered->Has(STG_E_MEDIUMFULL) ? kExportDiskFullText
                                                         : "There was an error creating the new database file.",
                          MB_OK | MB_ICONERROR);
            return false;
        }
        if (!dest->FinishExport())
            return false;
    }

    ShowItemFailures(*gathered, counts.errors, isExport);
    ShowTreeRefusals(tree, isExport);
    // The lines after "Errors" are there only when they count something.
    std::string summary = StrFormat("%s of %d %s complete.\nItems added: %d\nUpdated: %d\nErrors: %d",
                                    isExport ? "Export" : "Import", count, itemsWord, counts.added, counts.updated,
                                    counts.errors);
    if (counts.kept != 0)
        summary += StrFormat("\nLeft as they were: %d", counts.kept);
    if (counts.nameless != 0)
        summary += StrFormat("\nRefused (no name): %d", counts.nameless);
    if (counts.twice != 0)
        summary += StrFormat("\nRefused (same name as an item before it): %d", counts.twice);
    if (counts.unidentified != 0)
        summary += StrFormat("\nRefused (identifier not a whole number from 1 to 2147483647): %d", counts.unidentified);
    // After a failure of the file, the items not counted above: those of the batch
    // it took along, the one it met and those after it.
    const int notStored = counts.fileFailed ? count - counts.added - counts.updated - counts.kept - counts.errors -
                                                  counts.nameless - counts.twice - counts.unidentified
                                            : 0;
    if (notStored != 0)
        summary += StrFormat("\nNot stored (the %s stopped: the database could not be written): %d",
                             isExport ? "export" : "import", notStored);
    // What the import took of the tree, and what it found there already.
    if (mergeAttributes && !isExport) {
        if (tree.addedAttributes != 0)
            summary += StrFormat("\nAttributes added: %d", tree.addedAttributes);
        if (tree.addedStates != 0)
            summary += StrFormat("\nAttribute states added: %d", tree.addedStates);
        const int matchedAttributes = tree.match.MatchedAttributes();
        const int matchedStates = tree.match.MatchedStates();
        std::string matched;
        if (matchedAttributes != 0)
            matched = StrFormat(matchedAttributes == 1 ? "%d attribute" : "%d attributes", matchedAttributes);
        if (matchedStates != 0)
            matched += StrFormat(matched.empty() ? "%d %s" : ", %d %s", matchedStates,
                                 matchedStates == 1 ? "attribute state" : "attribute states");
        if (!matched.empty())
            summary += "\nMatched by name: " + matched;
    }
    // Links whose state is not the user's and did not come in go nowhere: never to
    // a state of the user's that has their state's number.
    if (tree.linksWithoutState != 0)
        summary += StrFormat("\nLinks not %s (their attribute state is not in the %s): %d",
                             isExport ? "exported" : "imported", isExport ? "new database" : "database",
                             tree.linksWithoutState);
    // Done: news, not a warning; unless items could not be merged or were refused.
    const bool clean = counts.errors == 0 && counts.nameless == 0 && counts.twice == 0 && counts.unidentified == 0 &&
                       notStored == 0 && tree.refused.empty() && tree.linksWithoutState == 0;
    AfxMessageBox(summary, MB_OK | (clean ? MB_ICONINFORMATION : MB_ICONWARNING));
    return true;
}

bool CItemModel::MergeCHAR(CItemModel* source, CItemModel* dest) {
    if (source == nullptr || dest == nullptr || !source->IsOpen() || !dest->IsOpen())
        return false;
    TreeMerge tree;
    MergeTree(source, dest, tree, CTreeMatch::Bring::Everything, false, kAttributeRows);
    return true;
}

bool CItemModel::MergeCS(CItemModel* source, CItemModel* dest, bool userStatesOnly) {
    if (source == nullptr || dest == nullptr || !source->IsOpen() || !dest->IsOpen())
        return false;
    TreeMerge tree;
    return SUCCEEDED(MergeTree(source, dest, tree,
                               userStatesOnly ? CTreeMatch::Bring::Folders : CTreeMatch::Bring::Everything, false,
                               kStateRows));
}

bool CItemModel::MergeDescr(CItemModel* source, CItemModel* dest, long sourceIid, long destIid) {
    if (source == nullptr || dest == nullptr)
        return false;
    TreeMerge tree;
    tree.match.Plan(*source->m_pCharList, *dest->m_pCharList, CTreeMatch::Bring::Nothing);
    return SUCCEEDED(CopyLinks(source, dest, sourceIid, destIid, 0, tree));
}

namespace {

HRESULT ReadSourceLinks(CItemModel* source, long sourceIid, long destIid, long onlyCid, TreeMerge& tree,
                        std::vector<CDescrRecord>& links, CMergeBatch* batch) {
    bool started = false;
    const bool read = batch != nullptr && batch->TakeSourceLinks(sourceIid, links);
    const HRESULT hr = read ? S_OK : ReadLinks(source->m_dataSource, sourceIid, links, started);
    if (FAILED(hr)) {
        // A read of the source: the item fails, not the destination. One that never
        // began is not shown.
        if (started)
            DisplayOLEDBErrorRecords(hr);
        else
            ClearErrorInfo();
        return E_FAIL;
    }
    std::vector<CDescrRecord> copied;
    copied.reserve(links.size());
    for (CDescrRecord& record : links) {
        if (!record.m_CID.Usable() || record.m_CID.value == 0 || (onlyCid != 0 && record.m_CID.value != onlyCid))
            continue;
        long cid = 0;
        long csid = 0;
        if (!record.m_CSID.Usable() || !tree.match.MapLink(record.m_CID.value, record.m_CSID.value, cid, csid)) {
            ++tree.linksWithoutState;
            continue;
        }
        record.m_CID.value = static_cast<std::int32_t>(cid);
        record.m_CSID.value = static_cast<std::int32_t>(csid);
        record.m_IID = {static_cast<std::int32_t>(destIid), DBSTATUS_S_OK};
        copied.push_back(std::move(record));
    }
    links = std::move(copied);
    return S_OK;
}

HRESULT InsertLinks(CItemModel* dest, const std::vector<CDescrRecord>& links, TreeMerge& tree, int* inserted,
                    CMergeBatch* batch) {
    if (inserted != nullptr)
        *inserted = 0;
    if (links.empty())
        return S_OK;
    CSession destSession;
    if (batch == nullptr && FAILED(destSession.Open(dest->m_dataSource)))
        return E_FAIL;   // not shown, and not the destination's failure to write
    std::vector<LinkRow> rows;
    rows.reserve(links.size());
    for (const CDescrRecord& record : links) {
        // As the row is read (TXT, Notes cut to their widths).
        LinkRow& row = rows.emplace_back();
        row.iid = record.m_IID.value;
        row.cid = record.m_CID.Usable() ? record.m_CID.value : 0;
        row.csid = record.m_CSID.Usable() ? record.m_CSID.value : 0;
        record.LinkValues(row.columns.x, row.columns.txt, row.columns.notes, row.columns.seq);
    }
    const LinkRowsWritten written = batch != nullptr ? batch->InsertLinks(rows) : InsertLinkRows(destSession, rows);
    if (FAILED(written.hr)) {
        DisplayOLEDBErrorRecords(written.hr);
        return written.hr;
    }
    tree.linksWithoutState += written.refused;
    if (inserted != nullptr)
        *inserted = written.inserted;
    return S_OK;
}

HRESULT CopyLinks(CItemModel* source, CItemModel* dest, long sourceIid, long destIid, long onlyCid,
                  TreeMerge& tree, CMergeBatch* batch) {
    if (source == nullptr || dest == nullptr)
        return E_POINTER;
    std::vector<CDescrRecord> links;
    const HRESULT hr = ReadSourceLinks(source, sourceIid, destIid, onlyCid, tree, links, batch);
    return SUCCEEDED(hr) ? InsertLinks(dest, links, tree, nullptr, batch) : hr;
}

}  // namespace


bool CItemModel::CreateNewDatabase(CItemModel* current, CItemModel* dest, const std::string& suggestedName) {
    if (current == nullptr || dest == nullptr)
        return false;
    const std::string templatePath = GetProgramFolder() + kTemplateFile;
    std::error_code ec;
    if (!fs::is_regular_file(templatePath, ec)) {
        AfxMessageBox("The template database file: " + templatePath + " was not found. Cannot create new database.",
                      MB_OK | MB_ICONERROR);
        return false;
    }
    const std::string exportFolder = GetApplicationFolder() + kExportFolder;
    fs::create_directories(exportFolder, ec);   // without it the dialog starts elsewhere

    CFileDialog dialog(false, ".mdb", CleanFileName(suggestedName), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                       "Database Files (*.mdb)|*.mdb|All Files (*.*)|*.*||");
    dialog.m_ofn.title = "Create destination database:";
    dialog.m_ofn.initialFolder = exportFolder;
    if (dialog.DoModal() != IDOK)
        return false;
    const std::string path = dialog.GetPathName();

    // Never over a database in use: the current one under any name, nor any other
    // this program or another holds open (the destination's own, the session
    // database...). Nor over a FIFO or a device: the finished file is renamed over
    // the chosen one.
    if (const long err = CheckOutputFile(path, current->m_strPath, OutputKind::Database)) {
        if (err == ERROR_SHARING_VIOLATION)
            AfxMessageBox("The file name you have chosen is the same as the current database. Please use another file name.",
                          MB_OK | MB_ICONINFORMATION);
        else
            ShowCreateFailure(path, err);
        return false;
    }
    // The new file is built under a work name; whatever is at the chosen path stays
    // as it is until the merge into the new file finished (MergeDatabase).
    const std::string work = MakeWorkCopy(templatePath, path);
    if (work.empty())
        return false;
    if (dest->IsOpen())
        dest->CloseDatabase(false);   // drops an export that never ran
    if (!dest->InitModel(work)) {
        fs::remove(work, ec);
        AfxMessageBox("Failed to initialize item database file.", MB_OK | MB_ICONERROR);
        return false;
    }
    dest->m_strExportTarget = path;
    return true;
}

void CItemModel::CloseDatabase(bool writeIni) {
    const std::string target = std::exchange(m_strExportTarget, {});
    const std::string work = m_strPath;
    CItemDatabase::CloseDatabase(writeIni);
    if (!target.empty()) {
        std::error_code ec;
        fs::remove(work, ec);
    }
}

void CItemModel::DropExport() {
    if (!m_strExportTarget.empty())
        CloseDatabase(false);
}

bool CItemModel::FinishExport() {
    const std::string target = std::exchange(m_strExportTarget, {});
    const std::string work = m_strPath;
    // Closed first: the journal of a later write must be found beside the file's
    // final name.
    CItemDatabase::CloseDatabase(false);
    // The chosen file is checked again: a program may have opened it meanwhile.
    if (const long err = CheckOutputFile(target, {}, OutputKind::Database)) {
        std::error_code ec;
        fs::remove(work, ec);
        ShowCreateFailure(target, err);
        return false;
    }
    if (::rename(work.c_str(), target.c_str()) != 0) {
        const int err = errno;
        std::error_code ec;
        fs::remove(work, ec);
        ShowSystemError(err, "There was an error creating the new database file.");
        return false;
    }
    if (!InitModel(target)) {
        AfxMessageBox("Failed to initialize item database file.", MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}
