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
// a file that lacks them gets them on open. KeyedName seals a row's key to its
// name: the key's type and every byte of it in hex (SQL's typeof() and hex()),
// then the name it was made from. Not quote(), which writes a text only up to
// its first zero byte: a key written with a terminator counted, as a C program
// binding its string may, would keep the seal of the key it is not. Another
// program or the sqlite3 tool, which know nothing of the key, break the seal
// whatever they write: a row of their own, a rename, a key of their own (a
// number, a BLOB, another text, another row's key).
// The partial index holds exactly the rows whose seal is broken, whoever writes,
// so the rows whose key this program cannot vouch for are found in a seek, and
// every other row is found by its key. Its condition is the one the look-ups
// name, letter for letter, so SQLite reads them through it.
#define TOVRIC_UNKEYED "KeyedName IS NOT typeof(NameKey) || hex(NameKey) || ItemName COLLATE BINARY"
#define TOVRIC_KEYED "KeyedName IS typeof(NameKey) || hex(NameKey) || ItemName COLLATE BINARY"
constexpr const char* kKeyColumns[][2] = {
    {"NameKey", "ALTER TABLE tblITEM ADD COLUMN NameKey TEXT;"},
    {"KeyedName", "ALTER TABLE tblITEM ADD COLUMN KeyedName TEXT;"},
};
constexpr const char* kKeyIndex = "tblITEM_NameKey";
constexpr const char* kAddKeyIndexSql = "CREATE INDEX IF NOT EXISTS tblITEM_NameKey ON tblITEM (NameKey);";
// As sqlite_master keeps it: a file keyed before the seal, or a tool's index of
// that name, holds another, which is made again.
constexpr const char* kUnkeyedIndexSql = "CREATE INDEX tblITEM_Unkeyed ON tblITEM (IID) WHERE " TOVRIC_UNKEYED;
constexpr const char* kHasColumnSql = "SELECT count(*) FROM pragma_table_info('tblITEM') WHERE name = ? COLLATE NOCASE;";
constexpr const char* kHasIndexSql = "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = ? COLLATE NOCASE;";
constexpr const char* kUnkeyedIndexAsSql =
    "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = 'tblITEM_Unkeyed' COLLATE NOCASE AND "
    "tbl_name = 'tblITEM' COLLATE NOCASE AND sql IS ?;";
constexpr const char* kDropUnkeyedIndexSql = "DROP INDEX IF EXISTS tblITEM_Unkeyed;";
constexpr const char* kAnyUnkeyedSql = "SELECT 1 FROM tblITEM WHERE " TOVRIC_UNKEYED " LIMIT 1;";
constexpr const char* kUnkeyedSql = "SELECT IID, ItemName FROM tblITEM WHERE " TOVRIC_UNKEYED ";";
// Every row's name, and every row's key with whether it is a text: each read
// whole from its index (tblITEM_ItemName, tblITEM_NameKey) rather than from the
// rows, whose notes would make the read many times longer.
constexpr const char* kEveryNameSql = "SELECT IID, ItemName FROM tblITEM;";
constexpr const char* kEveryKeySql = "SELECT IID, NameKey, typeof(NameKey) = 'text' FROM tblITEM;";
// Which rule made the keys the file stores (ItemNameKeyRule): one row, written with
// the keys. Keys made by another rule, or by a program that says none, may call
// two names one that this program holds apart, and the other way round, and a
// seal says nothing of the rule that made its key; so every key of such a file is
// checked against its name, and made again by this rule. A plain table, so that
// any SQLite tool reads and writes the file as before.
constexpr const char* kRuleTableSql = "CREATE TABLE IF NOT EXISTS tblNameKeyRule (Rule TEXT);";
constexpr const char* kRuleSql = "SELECT Rule FROM tblNameKeyRule LIMIT 2;";
constexpr const char* kClearRuleSql = "DELETE FROM tblNameKeyRule;";
constexpr const char* kSetRuleSql = "INSERT INTO tblNameKeyRule (Rule) VALUES (?);";
constexpr const char* kSetKeySql = "UPDATE tblITEM SET NameKey = ?1, KeyedName = typeof(?1) || hex(?1) || ItemName WHERE IID = ?2;";

// The rows that may bear the name of key ?1, other than item ?2: the rows of that
// key whose seal holds, and every row whose seal is broken.
const std::string& NamedRowsSql() {
    static const std::string sql = std::string(CItemRecord::kDefaultCommand) +
                                   " WHERE NameKey = ?1 AND " TOVRIC_KEYED " AND IID <> ?2 "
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

// The key of a name as the items hold it: without blanks around it (a tool may
// have stored them; every item in memory and every writer drops them).
std::u32string NameKey(std::string_view name) {
    return ItemNameKey(Trim(name));
}


// A row's seal (KeyedName) as kSetKeySql writes it: its key's type as SQL's
// typeof() names a text, its bytes as SQL's hex() writes them, then its name.
std::string Sealed(const std::string& key, const std::string& name) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string sealed = "text";
    sealed.reserve(sealed.size() + 2 * key.size() + name.size());
    for (const char c : key) {
        const auto byte = static_cast<unsigned char>(c);
        sealed += kDigits[byte >> 4];
        sealed += kDigits[byte & 0xF];
    }
    return sealed + name;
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

// Whether the file holds the key's indexes as this program makes them.
bool HasKeyIndexes(const CSession& session) {
    return Count(session, kHasIndexSql, kKeyIndex) > 0 && Count(session, kUnkeyedIndexAsSql, kUnkeyedIndexSql) > 0;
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

// Keys the rows whose seal is broken: they carry no key, or one this program cannot
// vouch for.
HRESULT KeyUnkeyedRows(const CSession& session) {
    return KeyRows(session, kUnkeyedSql);
}

// Every row whose key is not its name's key by this program's rule, with the key
// it should hold: those whose seal is broken, and those whose seal holds over a key
// that another rule made (a file that names another rule, or none). The key is a
// cache of the name: the name decides. A read of every row's name and key, for a
// file whose keys cannot be vouched for at all. S_OK, or the failure with its
// error record.
HRESULT FindFalseKeys(const CSession& session, std::vector<RowKey>& keys) {
    keys.clear();
    // The rows whose seal is broken, keyed whatever they hold.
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

// What is known of each connection's file, by the connection's serial: the
// file's version (PRAGMA data_version, which only another connection's commit
// moves) at which its seals were last found to hold (SealsHold), in a check whose
// writes were committed; and the transaction in which they were last found so,
// into which no other connection commits while it runs. Only another program
// drops an index or writes another rule, so a connection reads the file's schema
// and rule row again only after another program committed.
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

// Whether the keys of the file can be found by their seals: it holds the key's
// columns and indexes as this program makes them, and names this program's rule
// as the one that made its keys. A few reads of the file's schema and rule row.
bool SealsHold(const CSession& session) {
    return HasKeyColumns(session) && HasKeyIndexes(session) && KeyedByThisRule(session);
}

// Adds what the file lacks of the key (the partial index made again when it holds
// another) and makes every key true, in the transaction that runs: those of
// broken seals, and every key whose seal cannot say it is true, when the file
// names another rule or none; then records the rule. S_OK, or the failure with
// its error record.
HRESULT MakeKeysTrue(const CSession& session, std::string* ruleRefusal) {
    HRESULT hr = S_OK;
    for (const auto& [column, add] : kKeyColumns)
        if (SUCCEEDED(hr) && Count(session, kHasColumnSql, column) == 0) {
            CCommand command;
            hr = command.Execute(session, add);
        }
    if (SUCCEEDED(hr) && Count(session, kHasIndexSql, kKeyIndex) == 0) {
        CCommand command;
        hr = command.Execute(session, kAddKeyIndexSql);
    }
    if (SUCCEEDED(hr) && Count(session, kUnkeyedIndexAsSql, kUnkeyedIndexSql) == 0) {
        CCommand command;
        hr = command.Execute(session, kDropUnkeyedIndexSql);
        if (SUCCEEDED(hr))
            hr = command.Execute(session, std::string(kUnkeyedIndexSql) + ";");
    }
    if (FAILED(hr))
        return hr;
    if (KeyedByThisRule(session))
        return KeyUnkeyedRows(session);
    hr = KeyFalseRows(session);
    return FAILED(hr) ? hr : RecordRuleOrSay(session, ruleRefusal);
}

// Inside a running transaction, before a look-up by the keys: when another
// connection committed since the seals were last found to hold, makes sure they
// still do (another program may have dropped the index or written another rule),
// else makes every key true in this transaction. A broken seal needs nothing
// here: the look-ups weigh its row by its name. S_OK, or the failure with its
// error record.
HRESULT KeepKeysTrue(const CSession& session) {
    const CConnection* connection = session.Connection().get();
    if (connection == nullptr || connection->IsReadOnly() || !session.TransactionRuns() ||
        Found().InTransaction(*connection))
        return S_OK;
    if (!Found().AtVersion(*connection, connection->DataVersion()) && HasKeyColumns(session) &&
        !(HasKeyIndexes(session) && KeyedByThisRule(session))) {
        const HRESULT hr = MakeKeysTrue(session, nullptr);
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

// ReadItemsNamed, of the name whose key is `key`; `keyed`: the file keeps keys
// (the look-up went by them).
HRESULT ReadNamed(const CSession& session, const std::u32string& key, long iid, std::vector<CItem>& items,
                  bool& keyed) {
    items.clear();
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

// FindItemNamed, of the name whose key is `key`; `keyed` as for ReadNamed.
HRESULT FindNamed(const CSession& session, const std::u32string& key, long iid, long& holder, std::string& held,
                  bool& keyed) {
    std::vector<CItem> items;
    const HRESULT hr = ReadNamed(session, key, iid, items, keyed);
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
    return ReadNamed(session, NameKey(name), iid, items, keyed);
}

HRESULT FindItemNamed(const CSession& session, const std::string& name, long iid, long& holder, std::string& held) {
    bool keyed = false;
    return FindNamed(session, NameKey(name), iid, holder, held, keyed);
}

HRESULT CNamedItems::Read(const CSession& session, const std::vector<std::u32string>& keys) {
    m_named.clear();
    if (keys.empty())
        return S_OK;
    // The rows are read by their keys, and those of broken seals by their names.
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
                            ") AND " TOVRIC_KEYED " UNION ALL " + CItemRecord::kDefaultCommand +
                            " WHERE " TOVRIC_UNKEYED ";";
    CCommand query;
    HRESULT hr = query.Open(session, sql, params);
    m_byKeys = SUCCEEDED(hr);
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
    // The version is looked at before the file is read, so that a commit of
    // another program's while it is read is looked at the next time.
    const std::int64_t version = connection.DataVersion();
    const auto found = [&] {
        if (own)
            Found().NoteVersion(connection, version);
        else
            Found().NoteTransaction(connection);
    };
    // Almost every time the seals hold, and the rows whose seal another program
    // or this one broke since (the partial index) are all there is to key: none,
    // as a rule. Their schema and rule row are read again only after another
    // program committed.
    const bool current = Found().AtVersion(connection, version) || (!own && Found().InTransaction(connection));
    const bool sealed = current || SealsHold(session);
    if (sealed) {
        CCommand any;
        hr = any.Open(session, kAnyUnkeyedSql);
        if (SUCCEEDED(hr))
            hr = any.MoveFirst();
        if (hr == DB_S_ENDOFROWSET) {
            found();
            return S_OK;
        }
        ClearErrorInfo();
    }
    hr = own ? session.StartTransaction() : S_OK;
    if (SUCCEEDED(hr))
        hr = sealed ? KeyUnkeyedRows(session) : MakeKeysTrue(session, ruleRefusal);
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

HRESULT CItemNameClaim::Begin(const CDataSource& source, const std::string& name, long iid, NameRead read) {
    HRESULT hr = m_session.Open(source);
    if (FAILED(hr))
        return hr;
    // Its writer read the name free in this transaction, which keeps every other
    // writer out: no look-up again.
    if (read != NameRead::NotRead && iid == 0 && m_session.TransactionRuns()) {
        m_name = name;
        m_key = StoredKey(NameKey(name));
        m_keyed = read == NameRead::FreeByKeys;
        return S_OK;
    }
    // A transaction of the caller's covers the write. Before one of the claim's
    // own, the rows whose seal another program broke are keyed in a commit of
    // their own, which later claims need not repeat.
    if (!m_session.TransactionRuns()) {
        KeyItemNames(source);
        hr = m_session.StartTransaction();
        m_own = SUCCEEDED(hr);
        if (FAILED(hr))
            return hr;
    }
    // The look-up goes by the keys whose seals hold, and by the names of the rest.
    hr = KeepKeysTrue(m_session);
    if (FAILED(hr))
        return hr;

    long holder = 0;
    std::string held;
    m_name = name;
    const std::u32string key = NameKey(name);
    m_key = StoredKey(key);
    hr = FindNamed(m_session, key, iid, holder, held, m_keyed);
    if (hr != S_OK)
        return FAILED(hr) ? hr : S_OK;   // S_FALSE: the name is free
    // A file from before the name rule may hold two items of one name already: the
    // one of them keeps its name (in any form), and stays editable.
    if (iid != 0) {
        CCommand own;
        std::string current;
        if (own.Open(m_session, kNameOfSql, {CDBValue::Integer(iid)}) == S_OK && own.MoveFirst() == S_OK &&
            own.GetString(1, current) == DBSTATUS_S_OK && NameKey(current) == key)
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
    m_sealed = true;
    return {{"NameKey", CDBValue::Text(m_key)}, {"KeyedName", CDBValue::Text(Sealed(m_key, m_name))}};
}

HRESULT CItemNameClaim::Commit() {
    // The rows written under the claim carry their keys when it ends; a failure
    // to key them (a full disk) is the claim's. A row written with the claim's
    // key columns carries them already.
    HRESULT hr = S_OK;
    if (!m_sealed && m_session.IsOpen() && m_session.TransactionRuns())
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

#undef TOVRIC_UNKEYED
#undef TOVRIC_KEYED
