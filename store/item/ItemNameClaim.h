// CItemNameClaim: item names are unique whatever their letter case and the form
// of their accents (the merge finds the item a source item stands for by its
// name). The shipped file's unique index on tblITEM.ItemName compares ASCII
// letters only (COLLATE NOCASE, so that any SQLite tool can use the file), and a
// file made by another tool may declare no collation at all; so every twin, "ZETA
// PROBE" beside "Zeta Probe", "äpfel" beside "Äpfel" and "Café" with a
// precomposed é beside "Café" with an e and a combining accent, is refused here,
// by the one notion of the same name (ItemNameKey), whatever the column declares.
// An item that holds such a twin already (a file from before the rule) may keep
// its name.
//
// A writer claims the name before it writes it and commits the claim after: the
// look-up and the write then stand in one transaction, which holds the file's write
// lock, so no other writer takes the name in between. When a transaction runs on
// the database already (the merge's step), the claim joins it and leaves its end to
// its owner. A taken name is refused the way the index refuses one: with
// DB_E_INTEGRITYVIOLATION and its error record.
//
// Finding a name costs a few index seeks whatever its letters: tblITEM keeps beside
// each name its key (NameKey, ItemNameKey in UTF-8, indexed) and a seal that ties
// the key to the name it was made from (KeyedName: the key's type and bytes as
// SQL's typeof() and hex() write them, then the name). The key is this program's own (Unicode folding is no
// SQL function, and the file needs none), and a key is a cache of its name: the
// name decides. Another program or the sqlite3 tool, which know nothing of the
// key, break the seal whatever they write: a row without a key, a rename, a key of
// their own (a number, a BLOB, their own folding, another row's key). A partial
// index of the file holds exactly the rows whose seal is broken, whoever writes;
// a look-up takes the rows of its key whose seal holds and weighs those of broken
// seals by their names, and checks every row it found by its name again, so a
// stale key neither hides a name nor finds one that is gone. Its cost follows the
// names looked up and the rows another program left unsealed, never the file.
//
// A seal says nothing of the rule that made its key: a file that names another
// rule than this program's (tblNameKeyRule), or none, has every key checked
// against its name and made again, and the rule recorded. The file's schema and
// rule row are read again (a few reads) before a claim or a batch of an import
// looks names up whenever another program committed since (PRAGMA data_version;
// this program's own writes keep them as they are): in a commit of their own
// before a claim's or a batch's transaction, when the rows of broken seals are
// sealed too, and in that transaction when another program committed in
// between. The claim seals the rows its transaction leaves unsealed before it
// ends, and KeyItemNames keys a whole file (on open, and before a merge).
#pragma once

#include "platform/base/Types.h"
#include "platform/data/RowChange.h"
#include "platform/data/Session.h"
#include "store/item/Item.h"

#include <string>
#include <unordered_map>
#include <vector>

class CDataSource;

// The key as the file stores it (NameKey): ItemNameKey's characters in UTF-8 (a
// byte that was no UTF-8 stands for itself, as a surrogate no name has), so that
// two keys are one text exactly when they are one key.
std::string StoredKey(const std::u32string& key);

// Every item other than `iid` (0: any) whose name is `name` (ItemNameKey), as its
// row is stored, in IID order, looked up on the session (inside its transaction,
// when one runs): S_OK (also when there is none), else the failure with its error
// record.
HRESULT ReadItemsNamed(const CSession& session, const std::string& name, long iid, std::vector<CItem>& items);

// The items of many names, read in one statement: a batch of an import reads
// the rows of the names it is to merge so, in the transaction that writes them,
// which keeps every other writer out until it ends. What the batch writes since it
// puts back (Put), so that the rows stay as the file holds them.
class CNamedItems {
public:
    // Every item whose name's key (ItemNameKey of the trimmed name) is one of
    // `keys`, as its row is stored, read on the session: S_OK, else the failure
    // with its error record, after which none is known. The caller gives the keys
    // it has made already, so that no name is folded twice.
    HRESULT Read(const CSession& session, const std::vector<std::u32string>& keys);
    // The items of that key, in IID order, as ReadItemsNamed finds them; null
    // when the keys read do not take in this one.
    const std::vector<CItem>* Find(const std::u32string& key) const;
    // The row under key `key` as written now (added, or its fields changed, its
    // name's key as before).
    void Put(const std::u32string& key, CItem item);
    // Every item read.
    std::vector<long> Identifiers() const;
    // How the rows were read: by the file's name keys, or every row of a file
    // without them.
    NameRead FreeNames() const { return m_byKeys ? NameRead::FreeByKeys : NameRead::FreeByRows; }

private:
    std::unordered_map<std::u32string, std::vector<CItem>> m_named;
    bool m_byKeys = false;
};

// The item other than `iid` (0: any) whose name is `name` (ItemNameKey), looked up
// on the session (inside its transaction, when one runs): S_OK with its IID and
// stored name, S_FALSE when there is none, else the failure with its error record.
HRESULT FindItemNamed(const CSession& session, const std::string& name, long iid, long& holder, std::string& held);

// Gives every item row of the file its name key: adds the key's columns and
// indexes when the file lacks them (or holds another partial index), and keys the
// rows whose seal is broken, whoever broke it; when the file does not name this
// program's key rule as the one that made its keys (tblNameKeyRule,
// ItemNameKeyRule), every row whose key is not its name's, and records the rule.
// A file that refuses that record (the table a view, a trigger) keeps its keys
// all the same, and `ruleRefusal`, when given, gets the file's reason, for the
// caller to say (it stays empty otherwise). It joins a transaction that runs on
// the data source, else it runs in one of its own, begun only when there is
// something to write. S_OK, S_FALSE for a file opened for reading, else the
// failure, not shown and without its error record.
HRESULT KeyItemNames(const CDataSource& source, std::string* ruleRefusal = nullptr);

class CItemNameClaim {
public:
    CItemNameClaim() = default;
    // An unfinished transaction of its own is rolled back.
    ~CItemNameClaim();
    CItemNameClaim(const CItemNameClaim&) = delete;
    CItemNameClaim& operator=(const CItemNameClaim&) = delete;

    // Starts the transaction (or joins the running one) and looks for an item other
    // than `iid` (0 for a new row) with that name in any letter case. S_OK when the
    // name is free; DB_E_INTEGRITYVIOLATION when it is taken; else the failure of
    // the transaction or the look-up. Each failure leaves its error record and
    // nothing is shown. A new row's name that its writer read free in the
    // transaction that runs (`read`) is taken without a look-up again.
    HRESULT Begin(const CDataSource& source, const std::string& name, long iid, NameRead read = NameRead::NotRead);
    // The columns that key and seal the claimed name (NameKey and KeyedName), for
    // the one row written under the claim, when it stores the name exactly as
    // claimed; none when the file keeps no keys. A claim whose row takes them
    // keys nothing more when it ends.
    std::vector<CColumnValue> KeyColumns() const;
    // Keys the rows written since Begin (the claimed name's among them), then
    // commits a transaction of its own: S_OK, or the failure with its error record,
    // after which none of the writes is in the file.
    HRESULT Commit();

private:
    CSession m_session;
    bool m_own = false;
    std::string m_name;
    std::string m_key;              // the name's key, as stored
    bool m_keyed = false;           // the file keeps name keys
    mutable bool m_sealed = false;  // the row written takes the key columns
};
