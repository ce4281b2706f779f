#include "store/item/ItemNameClaim.h"

#include "platform/base/Result.h"
#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"
#include "platform/data/Command.h"
#include "platform/data/DataSource.h"
#include "platform/data/ErrorInfo.h"
#include "store/item/Item.h"
#include "store/item/ItemRecords.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

constexpr const char* kNameOfSql = "SELECT ItemName FROM tblITEM WHERE IID = ?;";

// The key's columns and indexes, as the shipped schema declares them (item.sql);
// a file that lacks them gets them on open. The partial index holds the rows whose
// key was not made from their name as it is now: those written by another program
// or the sqlite3 tool, which know nothing of the key. Its condition is the one the
// look-ups name, letter for letter, so SQLite reads them through it.
#define TOVRIC_UNKEYED "KeyedName IS NOT ItemName COLLATE BINARY"
constexpr const char* kKeyColumns[][2] = {
    {"NameKey", "ALTER TABLE tblITEM ADD COLUMN NameKey TEXT;"},
    {"KeyedName", "ALTER TABLE tblITEM ADD COLUMN KeyedName TEXT;"},
};
constexpr const char* kKeyIndexes[][2] = {
    {"tblITEM_NameKey", "CREATE INDEX IF NOT EXISTS tblITEM_NameKey ON tblITEM (NameKey);"},
    {"tblITEM_Unkeyed", "CREATE INDEX IF NOT EXISTS tblITEM_Unkeyed ON tblITEM (IID) WHERE " TOVRIC_UNKEYED ";"},
};
constexpr const char* kHasColumnSql = "SELECT count(*) FROM pragma_table_info('tblITEM') WHERE name = ? COLLATE NOCASE;";
constexpr const char* kHasIndexSql = "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = ? COLLATE NOCASE;";
constexpr const char* kAnyUnkeyedSql = "SELECT 1 FROM tblITEM WHERE " TOVRIC_UNKEYED " LIMIT 1;";
constexpr const char* kUnkeyedSql = "SELECT IID, ItemName FROM tblITEM WHERE " TOVRIC_UNKEYED ";";
// Every row's name, and every row's key with whether it is a text: each read
// whole from its index (tblITEM_ItemName, tblITEM_NameKey) rather than from the
// rows, whose notes would make the read many times longer.
constexpr const char* kEveryNameSql = "SELECT IID, ItemName FROM tblITEM;";
constexpr const char* kEveryKeySql = "SELECT IID, NameKey, typeof(NameKey) = 'text' FROM tblITEM;";
// Which rule made the keys the file stores (ItemNameKeyRule): one row, written with
// the keys. Keys made by another rule, or by a program that says none, may call
// two names one that this program holds apart, and the other way round; their
// rows cannot be told by their KeyedName, so every key of such a file is checked
// against its name. The row says who made the keys when they were made, and a
// later writer of NameKey makes it false, so a file that names this rule has its
// keys checked as well, but only once a connection and again after another
// program committed (KeysFound). A plain table, so that any SQLite tool reads and
// writes the file as before.
constexpr const char* kRuleTableSql = "CREATE TABLE IF NOT EXISTS tblNameKeyRule (Rule TEXT);";
constexpr const char* kRuleSql = "SELECT Rule FROM tblNameKeyRule LIMIT 2;";
constexpr const char* kClearRuleSql = "DELETE FROM tblNameKeyRule;";
constexpr const char* kSetRuleSql = "INSERT INTO tblNameKeyRule (Rule) VALUES (?);";
constexpr const char* kSetKeySql = "UPDATE tblITEM SET NameKey = ?, KeyedName = ItemName WHERE IID = ?;";

// The rows that may bear the name of key ?1, other than item ?2: the keyed rows of
// that key, and every unkeyed row.
const std::string& NamedRowsSql() {
    static const std::string sql = std::string(CItemRecord::kDefaultCommand) +
                                   " WHERE NameKey = ?1 AND KeyedName IS ItemName COLLATE BINARY AND IID <> ?2 "
                                   "UNION ALL " +
                                   CItemRecord::kDefaultCommand + " WHERE " TOVRIC_UNKEYED " AND IID <> ?2;";
    return sql;
}
// Every row but item ?1: a file without the key's columns (one opened for
// reading, which could not take them).
const std::string& EveryRowSql() {
    static const std::string sql = std::string(CItemRecord::kDefaultCommand) + " WHERE IID <> ?;";
    return sql;
}
#undef TOVRIC_UNKEYED

// The key of a name as the items hold it: without blanks around it (a tool may
// have stored them; every item in memory and every writer drops them).
std::u32string NameKey(std::string_view name) {
    return ItemNameKey(Trim(name));
}


// The integer the statement gives for the name `name`, 0 when it fails.
std::int64_t Count(const CSession& session, const char* sql, const char* name) {
    CCommand query;
    std::int64_t count = 0;
    if (query.Open(session, sql, {CDBValue::Text(name)}) == S_OK && query.MoveFirst() == S_OK)
        query.GetInt64(1, count);
    return count;
}

bool HasKeyColumns(const CSession& session) {
    return std::all_of(std::begin(kKeyColumns), std::end(kKeyColumns),
                       [&](const auto& column) { return Count(session, kHasColumnSql, column[0]) > 0; });
}

// Whether the file says its keys were made by this program's rule: its one rule
// row names it. A file without the table, or with no row or more than one, says
// no rule.
bool KeyedByThisRule(const CSession& session) {
    CCommand rule;
    std::string text;
    HRESULT hr = rule.Open(session, kRuleSql);
    if (SUCCEEDED(hr))
        hr = rule.MoveFirst();
    const bool named = hr == S_OK && rule.GetString(1, text) == DBSTATUS_S_OK && rule.MoveNext() == DB_S_ENDOFROWSET;
    if (FAILED(hr))
        ClearErrorInfo();
    return named && text == ItemNameKeyRule();
}

// Records this program's rule as the one that made the file's keys. S_OK, or the
// failure with its error record.
HRESULT RecordRule(const CSession& session) {
    CCommand command;
    HRESULT hr = command.Execute(session, kRuleTableSql);
    if (SUCCEEDED(hr))
        hr = command.Execute(session, kClearRuleSql);
    if (SUCCEEDED(hr))
        hr = command.Execute(session, kSetRuleSql, {CDBValue::Text(ItemNameKeyRule())});
    return hr;
}

// A key to write: the row's IID and its name's key as stored (NULL for a name
// that cannot be read).
using RowKey = std::pair<std::int64_t, CDBValue>;

// The key the file should hold for a row whose name was read into `name` with
// `status`: a name that cannot be read as a text (a value beyond the file's
// bound) is no item's name, and gets no key, so no look-up finds it.
CDBValue KeyOf(DBSTATUS status, const std::string& name) {
    return status == DBSTATUS_S_OK ? CDBValue::Text(StoredKey(NameKey(name))) : CDBValue::Null();
}

// Writes the keys. A row a rule of the file keeps from being keyed (a trigger
// that refuses its update) stays as it is, as another program's rows may be: the
// look-ups weigh the unkeyed ones by their names. S_OK, or the failure with its
// error record.
HRESULT WriteKeys(const CSession& session, std::vector<RowKey>& keys) {
    if (keys.empty())
        return S_OK;
    const bool inTransaction = session.TransactionRuns();
    CCommand update;
    HRESULT hr = update.Create(session);
    if (SUCCEEDED(hr))
        hr = update.SetText(kSetKeySql);
    for (auto it = keys.begin(); SUCCEEDED(hr) && it != keys.end(); ++it) {
        hr = update.SetParam(1, std::move(it->second));
        if (SUCCEEDED(hr))
            hr = update.SetParam(2, CDBValue::Integer(it->first));
        if (SUCCEEDED(hr))
            hr = update.Execute();
        // A refusal that took the whole transaction with it ends the keying.
        if ((hr == DB_E_INTEGRITYVIOLATION || hr == DB_E_DATAOVERFLOW) && session.TransactionRuns() == inTransaction)
            hr = S_OK;
    }
    if (SUCCEEDED(hr))
        ClearErrorInfo();
    return hr;
}

// Keys the rows `selectSql` names (their IID and ItemName). S_OK, or the failure
// with its error record.
HRESULT KeyRows(const CSession& session, const char* selectSql) {
    std::vector<RowKey> keys;
    {
        CCommand rows;
        HRESULT hr = rows.Open(session, selectSql);
        for (hr = SUCCEEDED(hr) ? rows.MoveFirst() : hr; hr == S_OK; hr = rows.MoveNext()) {
            std::int64_t iid = 0;
            std::string name;
            rows.GetInt64(1, iid);
            const DBSTATUS status = rows.GetString(2, name);
            keys.emplace_back(iid, KeyOf(status, name));
        }
        if (FAILED(hr))
            return hr;
    }
    return WriteKeys(session, keys);
}

// Keys the rows that carry no key or a stale one by their KeyedName.
HRESULT KeyUnkeyedRows(const CSession& session) {
    return KeyRows(session, kUnkeyedSql);
}

// Every row whose key is not its name's key, with the key it should hold: those
// that say they carry none (KeyedName), and those whose key is false although
// KeyedName says it was made from their name: another tool wrote it (a number, a
// BLOB, a key of its own folding), and the rule row, written when this program
// last keyed the file, cannot say so. The key is a cache of the name: the name
// decides. S_OK, or the failure with its error record.
HRESULT FindFalseKeys(const CSession& session, std::vector<RowKey>& keys) {
    keys.clear();
    // The rows that say they carry no key, keyed whatever they hold.
    std::unordered_set<std::int64_t> unkeyed;
    CCommand rows;
    std::int64_t iid = 0;
    std::string name;
    HRESULT hr = rows.Open(session, kUnkeyedSql);
    for (hr = SUCCEEDED(hr) ? rows.MoveFirst() : hr; hr == S_OK; hr = rows.MoveNext()) {
        rows.GetInt64(1, iid);
        const DBSTATUS status = rows.GetString(2, name);
        unkeyed.insert(iid);
        keys.emplace_back(iid, KeyOf(status, name));
    }
    // The stored keys: a key of another type than a text (a number, a BLOB) is
    // none, whatever its bytes; NULL is told apart.
    enum class Stored { Null, Text, Other };
    std::unordered_map<std::int64_t, std::pair<Stored, std::string>> stored;
    if (SUCCEEDED(hr))
        hr = rows.Open(session, kEveryKeySql);
    for (hr = SUCCEEDED(hr) ? rows.MoveFirst() : hr; hr == S_OK; hr = rows.MoveNext()) {
        std::int64_t text = 0;
        rows.GetInt64(1, iid);
        rows.GetInt64(3, text);
        auto& [kind, key] = stored[iid];
        kind = rows.GetStatus(2) == DBSTATUS_S_ISNULL ? Stored::Null : text != 0 ? Stored::Text : Stored::Other;
        if (kind == Stored::Text)
            rows.GetString(2, key);
    }
    if (SUCCEEDED(hr))
        hr = rows.Open(session, kEveryNameSql);
    for (hr = SUCCEEDED(hr) ? rows.MoveFirst() : hr; hr == S_OK; hr = rows.MoveNext()) {
        rows.GetInt64(1, iid);
        if (unkeyed.count(iid) != 0)
            continue;
        const DBSTATUS status = rows.GetString(2, name);
        CDBValue key = KeyOf(status, name);
        const auto found = stored.find(iid);
        const Stored kind = found != stored.end() ? found->second.first : Stored::Other;
        const bool same = key.GetKind() == CDBValue::Kind::Null
                              ? kind == Stored::Null
                              : kind == Stored::Text && found->second.second == key.GetText();
        if (!same)
            keys.emplace_back(iid, std::move(key));
    }
    if (FAILED(hr))
        keys.clear();
    return FAILED(hr) ? hr : S_OK;
}

// Makes every false key true (FindFalseKeys) in the running transaction: S_OK, or
// the failure with its error record.
HRESULT KeyFalseRows(const CSession& session) {
    std::vector<RowKey> keys;
    const HRESULT hr = FindFalseKeys(session, keys);
    return FAILED(hr) ? hr : WriteKeys(session, keys);
}

// What is known of each connection's keys, by its serial: the file's version
// (PRAGMA data_version, which only another connection's commit moves) at which
// every key was last found to be its name's, in a check that was committed; and
// the transaction in which they were last found so, into which no other
// connection commits while it runs. A key only another program can make false,
// so a connection checks its file's keys whole again only after another
// program committed.
struct KeysFound {
    std::int64_t version = -1;
    std::uint64_t transaction = 0;
};

class KeysFoundTable {
public:
    bool AtVersion(const CConnection& connection, std::int64_t version) {
        std::lock_guard lock(m_mutex);
        const auto found = m_found.find(connection.Serial());
        return version >= 0 && found != m_found.end() && found->second.version == version;
    }
    bool InTransaction(const CConnection& connection) {
        std::lock_guard lock(m_mutex);
        const auto found = m_found.find(connection.Serial());
        return found != m_found.end() && connection.RunsTransaction(found->second.transaction);
    }
    void NoteVersion(const CConnection& connection, std::int64_t version) {
        std::lock_guard lock(m_mutex);
        Entry(connection).version = version;
    }
    void NoteTransaction(const CConnection& connection) {
        std::lock_guard lock(m_mutex);
        Entry(connection).transaction = connection.CurrentTransaction();
    }

private:
    KeysFound& Entry(const CConnection& connection) {
        // Closed connections' entries go now and then; a connection forgotten
        // with them only checks its keys once more.
        if (m_found.size() >= 256 && m_found.count(connection.Serial()) == 0)
            m_found.clear();
        return m_found[connection.Serial()];
    }

    std::mutex m_mutex;
    std::unordered_map<std::uint64_t, KeysFound> m_found;
};

KeysFoundTable& Found() {
    static KeysFoundTable table;
    return table;
}

// Records this program's rule as the one that made the file's keys, under a
// savepoint: a file that refuses the record (the table a view, a trigger) keeps
// its keys all the same, and `refusal` gets the file's reason. S_OK (also then),
// or the failure of the file with its error record.
HRESULT RecordRuleOrSay(const CSession& session, std::string* refusal) {
    CCommand command;
    HRESULT hr = command.Execute(session, "SAVEPOINT key_rule;");
    if (FAILED(hr))
        return hr;
    hr = RecordRule(session);
    if (SUCCEEDED(hr))
        return command.Execute(session, "RELEASE key_rule;");
    if (!session.TransactionRuns())
        return hr;   // SQLite ended the transaction: the keys went with it
    std::vector<ErrorRecord> records;
    GetErrorInfo(records);
    hr = command.Execute(session, "ROLLBACK TO key_rule;");
    if (SUCCEEDED(hr))
        hr = command.Execute(session, "RELEASE key_rule;");
    if (FAILED(hr))
        return hr;
    if (refusal != nullptr)
        *refusal = records.empty() || records.front().description.empty() ? std::string("refused")
                                                                          : records.front().description;
    return S_OK;
}

// Adds what the file lacks of the key and makes every false key true, in the
// transaction that runs, then records the rule when the file names another.
// S_OK, or the failure with its error record.
HRESULT AddAndKey(const CSession& session, std::string* ruleRefusal) {
    HRESULT hr = S_OK;
    for (const auto& [column, add] : kKeyColumns)
        if (SUCCEEDED(hr) && Count(session, kHasColumnSql, column) == 0) {
            CCommand command;
            hr = command.Execute(session, add);
        }
    for (const auto& [index, create] : kKeyIndexes)
        if (SUCCEEDED(hr) && Count(session, kHasIndexSql, index) == 0) {
            CCommand command;
            hr = command.Execute(session, create);
        }
    if (SUCCEEDED(hr))
        hr = KeyFalseRows(session);
    if (FAILED(hr) || KeyedByThisRule(session))
        return hr;
    return RecordRuleOrSay(session, ruleRefusal);
}

// Inside a running transaction: makes every false key true, unless no other
// connection committed since the keys were last found true. S_OK, or the failure
// with its error record.
HRESULT KeepKeysTrue(const CSession& session) {
    const CConnection* connection = session.Connection().get();
    if (connection == nullptr || connection->IsReadOnly() || !session.TransactionRuns() ||
        Found().InTransaction(*connection))
        return S_OK;
    if (!Found().AtVersion(*connection, connection->DataVersion()) && HasKeyColumns(session)) {
        const HRESULT hr = KeyFalseRows(session);
        if (FAILED(hr))
            return hr;
    }
    Found().NoteTransaction(*connection);
    return S_OK;
}

}  // namespace

std::string StoredKey(const std::u32string& key) {
    std::string text;
    text.reserve(key.size());
    for (const char32_t c : key)
        AppendUtf8(text, c);
    return text;
}

namespace {

// ReadItemsNamed; `keyed`: the file keeps keys (the look-up went by them).
HRESULT ReadNamed(const CSession& session, const std::string& name, long iid, std::vector<CItem>& items,
                  bool& keyed) {
    items.clear();
    const std::u32string key = NameKey(name);
    CCommand query;
    HRESULT hr = query.Open(session, NamedRowsSql(), {CDBValue::Text(StoredKey(key)), CDBValue::Integer(iid)});
    keyed = SUCCEEDED(hr);
    if (FAILED(hr) && !HasKeyColumns(session))
        hr = query.Open(session, EveryRowSql(), {CDBValue::Integer(iid)});
    if (SUCCEEDED(hr))
        hr = query.MoveFirst();
    CItemRecord record;
    for (; hr == S_OK; hr = query.MoveNext()) {
        // The stored name decides, whatever key the row carries.
        std::string stored;
        if (query.GetString(2, stored) != DBSTATUS_S_OK || NameKey(stored) != key)
            continue;
        record.ClearRecord();
        record.GetRow(query);
        items.emplace_back().TakeRecord(record);
    }
    if (FAILED(hr))
        return hr;
    std::sort(items.begin(), items.end(), [](const CItem& a, const CItem& b) { return a.m_IID < b.m_IID; });
    return S_OK;
}

// FindItemNamed; `keyed` as for ReadNamed.
HRESULT FindNamed(const CSession& session, const std::string& name, long iid, long& holder, std::string& held,
                  bool& keyed) {
    std::vector<CItem> items;
    const HRESULT hr = ReadNamed(session, name, iid, items, keyed);
    if (FAILED(hr))
        return hr;
    if (items.empty())
        return S_FALSE;
    holder = items.front().m_IID;
    held = std::move(items.front().m_ItemName);
    return S_OK;
}

}  // namespace

HRESULT ReadItemsNamed(const CSession& session, const std::string& name, long iid, std::vector<CItem>& items) {
    bool keyed = false;
    return ReadNamed(session, name, iid, items, keyed);
}

HRESULT FindItemNamed(const CSession& session, const std::string& name, long iid, long& holder, std::string& held) {
    bool keyed = false;
    return FindNamed(session, name, iid, holder, held, keyed);
}

HRESULT CNamedItems::Read(const CSession& session, const std::vector<std::u32string>& keys) {
    m_named.clear();
    if (keys.empty())
        return S_OK;
    // The rows are read by their keys: each one its name's, in this transaction.
    if (const HRESULT hr = KeepKeysTrue(session); FAILED(hr))
        return hr;
    std::vector<CDBValue> params;
    std::string marks;
    for (const std::u32string& key : keys) {
        if (!m_named.emplace(key, std::vector<CItem>()).second)
            continue;
        params.push_back(CDBValue::Text(StoredKey(key)));
        marks += marks.empty() ? "?" : ", ?";
    }
    // The keyed rows of the keys, and every unkeyed row, as NamedRowsSql reads one key's.
    const std::string sql = std::string(CItemRecord::kDefaultCommand) + " WHERE NameKey IN (" + marks +
                            ") AND KeyedName IS ItemName COLLATE BINARY UNION ALL " + CItemRecord::kDefaultCommand +
                            " WHERE KeyedName IS NOT ItemName COLLATE BINARY;";
    CCommand query;
    HRESULT hr = query.Open(session, sql, params);
    if (FAILED(hr) && !HasKeyColumns(session))
        hr = query.Open(session, EveryRowSql(), {CDBValue::Integer(0)});
    if (SUCCEEDED(hr))
        hr = query.MoveFirst();
    CItemRecord record;
    for (; hr == S_OK; hr = query.MoveNext()) {
        // The stored name decides, whatever key the row carries.
        std::string stored;
        if (query.GetString(2, stored) != DBSTATUS_S_OK)
            continue;
        const auto named = m_named.find(NameKey(stored));
        if (named == m_named.end())
            continue;
        record.ClearRecord();
        record.GetRow(query);
        named->second.emplace_back().TakeRecord(record);
    }
    if (FAILED(hr)) {
        m_named.clear();
        return hr;
    }
    for (auto& [key, items] : m_named)
        std::sort(items.begin(), items.end(), [](const CItem& a, const CItem& b) { return a.m_IID < b.m_IID; });
    return S_OK;
}

const std::vector<CItem>* CNamedItems::Find(const std::u32string& key) const {
    const auto named = m_named.find(key);
    return named != m_named.end() ? &named->second : nullptr;
}

void CNamedItems::Put(const std::u32string& key, CItem item) {
    const auto named = m_named.find(key);
    if (named == m_named.end())
        return;
    std::vector<CItem>& items = named->second;
    const auto at = std::lower_bound(items.begin(), items.end(), item.m_IID,
                                     [](const CItem& held, long iid) { return held.m_IID < iid; });
    if (at != items.end() && at->m_IID == item.m_IID)
        *at = std::move(item);
    else
        items.insert(at, std::move(item));
}

std::vector<long> CNamedItems::Identifiers() const {
    std::vector<long> iids;
    for (const auto& [key, items] : m_named)
        for (const CItem& item : items)
            iids.push_back(item.m_IID);
    return iids;
}

HRESULT KeyItemNames(const CDataSource& source, std::string* ruleRefusal) {
    if (ruleRefusal != nullptr)
        ruleRefusal->clear();
    if (source.IsReadOnly())
        return S_FALSE;
    CSession session;
    HRESULT hr = session.Open(source);
    if (FAILED(hr)) {
        ClearErrorInfo();
        return hr;
    }
    const CConnection& connection = *session.Connection();
    const bool own = !session.TransactionRuns();
    // The version is looked at before the keys are read, so that a commit of
    // another program's while they are read is checked at the next look.
    const std::int64_t version = connection.DataVersion();
    const auto found = [&] {
        if (own)
            Found().NoteVersion(connection, version);
        else
            Found().NoteTransaction(connection);
    };
    // Only read while the file is keyed already, by this program's rule, every
    // key its name's, as it is at almost every open; when no other program
    // committed since the keys were found true, the rows this program wrote since
    // without a key (the partial index) are all there is to look at.
    const bool current = Found().AtVersion(connection, version) || (!own && Found().InTransaction(connection));
    bool whole = current || HasKeyColumns(session);
    for (const auto& [index, create] : kKeyIndexes)
        whole = whole && (current || Count(session, kHasIndexSql, index) > 0);
    whole = whole && (current || KeyedByThisRule(session));
    if (whole) {
        if (current) {
            CCommand any;
            hr = any.Open(session, kAnyUnkeyedSql);
            if (SUCCEEDED(hr))
                hr = any.MoveFirst();
        } else {
            std::vector<RowKey> keys;
            hr = FindFalseKeys(session, keys);
            if (hr == S_OK && keys.empty())
                hr = DB_S_ENDOFROWSET;
        }
        if (hr == DB_S_ENDOFROWSET) {
            found();
            return S_OK;
        }
        ClearErrorInfo();
    }
    hr = own ? session.StartTransaction() : S_OK;
    if (SUCCEEDED(hr))
        hr = AddAndKey(session, ruleRefusal);
    if (SUCCEEDED(hr) && own)
        hr = session.Commit();
    if (FAILED(hr)) {
        if (own && session.InTransaction())
            session.Abort();
        ClearErrorInfo();
        if (ruleRefusal != nullptr)
            ruleRefusal->clear();
        return hr;
    }
    found();
    return S_OK;
}

CItemNameClaim::~CItemNameClaim() {
    if (m_own && m_session.InTransaction())
        m_session.Abort();
}

HRESULT CItemNameClaim::Begin(const CDataSource& source, const std::string& name, long iid) {
    HRESULT hr = m_session.Open(source);
    if (FAILED(hr))
        return hr;
    // A transaction of the caller's covers the write. Before one of the claim's
    // own, the keys another program made false since they were found true are
    // made again in a commit of their own, which later claims need not repeat.
    if (!m_session.TransactionRuns()) {
        KeyItemNames(source);
        hr = m_session.StartTransaction();
        m_own = SUCCEEDED(hr);
        if (FAILED(hr))
            return hr;
    }
    // The look-up goes by the keys: each one its name's, in this transaction.
    hr = KeepKeysTrue(m_session);
    if (FAILED(hr))
        return hr;

    long holder = 0;
    std::string held;
    m_name = name;
    hr = FindNamed(m_session, name, iid, holder, held, m_keyed);
    if (hr != S_OK)
        return FAILED(hr) ? hr : S_OK;   // S_FALSE: the name is free
    // A file from before the name rule may hold two items of one name already: the
    // one of them keeps its name (in any form), and stays editable.
    if (iid != 0) {
        CCommand own;
        std::string current;
        if (own.Open(m_session, kNameOfSql, {CDBValue::Integer(iid)}) == S_OK && own.MoveFirst() == S_OK &&
            own.GetString(1, current) == DBSTATUS_S_OK && NameKey(current) == NameKey(name))
            return S_OK;
        ClearErrorInfo();
    }
    return ReportDataError(DB_E_INTEGRITYVIOLATION, IID_ICommand,
                           StrFormat("UNIQUE constraint failed: tblITEM.ItemName (item %d is called '%s')",
                                     static_cast<int>(holder), held.c_str()));
}

std::vector<CColumnValue> CItemNameClaim::KeyColumns() const {
    if (!m_keyed)
        return {};
    return {{"NameKey", CDBValue::Text(StoredKey(NameKey(m_name)))}, {"KeyedName", CDBValue::Text(m_name)}};
}

HRESULT CItemNameClaim::Commit() {
    // The rows written under the claim carry their keys when it ends; a failure
    // to key them (a full disk) is the claim's.
    HRESULT hr = S_OK;
    if (m_session.IsOpen() && m_session.TransactionRuns())
        hr = KeyUnkeyedRows(m_session);
    if (!m_own)
        return hr;
    m_own = false;
    if (SUCCEEDED(hr))
        hr = m_session.Commit();
    if (FAILED(hr) && m_session.InTransaction()) {
        // The commit did not happen: the writes go, the reason stays the record.
        std::vector<ErrorRecord> records;
        GetErrorInfo(records);
        m_session.Abort();
        SetErrorRecords(std::move(records));
    }
    return hr;
}
