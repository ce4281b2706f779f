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
#pragma once

#include "platform/base/Types.h"
#include "platform/data/Session.h"

#include <string>

class CDataSource;

// The item other than `iid` (0: any) whose name is `name` (ItemNameKey), looked up
// on the session (inside its transaction, when one runs): S_OK with its IID and
// stored name, S_FALSE when there is none, else the failure with its error record.
HRESULT FindItemNamed(const CSession& session, const std::string& name, long iid, long& holder, std::string& held);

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
    // nothing is shown.
    HRESULT Begin(const CDataSource& source, const std::string& name, long iid);
    // Commits a transaction of its own: S_OK, or the failure with its error record,
    // after which none of the writes is in the file.
    HRESULT Commit();

private:
    CSession m_session;
    bool m_own = false;
};
