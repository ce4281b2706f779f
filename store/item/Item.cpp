#include "store/item/Item.h"

#include "platform/base/Result.h"
#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"
#include "platform/data/Command.h"
#include "platform/data/ErrorInfo.h"
#include "platform/data/Session.h"
#include "platform/data/TextFold.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/WindowMessages.h"
#include "store/core/DataLoadDialog.h"
#include "store/core/AbstractDatabase.h"
#include "store/core/OleDbErrors.h"
#include "store/item/ItemDatabase.h"
#include "store/item/ItemNameClaim.h"
#include "store/item/ItemRecords.h"

#include <QString>

#include <algorithm>
#include <memory>
#include <new>
#include <unordered_set>
#include <utility>

namespace {

constexpr int kProgressEvery = 100;

int Sign(int value) {
    return (value > 0) - (value < 0);
}

void SendLine(CDataLoadDialog& dialog, WPARAM line, const std::string& text) {
    SendMessage(&dialog, WM_DATALOAD_SETTEXT, line, reinterpret_cast<LPARAM>(text.c_str()));
}

// The load's progress window, closed when the load ends, however it ends. With
// Cancel it is application-modal, so that input reaches only its button while the
// load lets events through; and the statement polls it in the middle of long steps
// too (the sort of a large table comes before the first row), so that the window
// repaints and Cancel stops the read there.
struct ProgressWindow {
    ProgressWindow(CItemDatabase* db, bool cancelable) : dialog(new CDataLoadDialog(cancelable ? 1 : 0, nullptr)) {
        if (!cancelable)
            return;
        dialog->hide();   // a window takes a new modality when it is shown again
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->show();
        connection = db->m_dataSource.Connection();
        CDataLoadDialog* window = dialog.get();
        connection->SetProgressPoll([window] {
            PumpMessages();
            return !window->m_bStopLoad;
        });
    }
    ~ProgressWindow() {
        if (connection)
            connection->SetProgressPoll({});
        dialog->DestroyWindow();
    }
    std::unique_ptr<CDataLoadDialog> dialog;
    std::shared_ptr<CConnection> connection;
};

// A read that failed: the user's Cancel needs no word; a text beyond the bound of
// the connection is named as what it is; anything else shows the error records.
void ShowLoadFailure(HRESULT hr) {
    if (hr == DB_E_CANCELED) {
        ClearErrorInfo();
    } else if (hr == DB_E_DATAOVERFLOW) {
        ClearErrorInfo();
        AfxMessageBox(kValueTooLongText, MB_OK | MB_ICONERROR);
    } else {
        DisplayOLEDBErrorRecords(hr);
    }
}

}  // namespace

// CItemList ----------------------------------------------------------------------

void CItem::TakeRecord(CItemRecord& record) {
    m_IID = record.m_IID.value;
    m_Relevance = record.m_Relevance.value;
    const auto take = [](CTextField& field, std::string& text) {
        if (field.Usable())
            text = std::move(field.value);
        else
            text.clear();
    };
    take(record.m_ItemName, m_ItemName);
    TrimInPlace(m_ItemName);
    take(record.m_Notes, m_Notes);
    take(record.m_References, m_References);
    take(record.m_AlternateName, m_AlternateName);
    take(record.m_AudioRef, m_AudioRef);
    take(record.m_HelpURL, m_HelpURL);
}

CItem* CItemList::GetItemFromId(long iid) const {
    for (POSITION pos = GetHeadPosition(); pos != nullptr;) {
        CItem* item = GetNext(pos);
        if (item != nullptr && item->m_IID == iid)
            return item;
    }
    return nullptr;
}

void CItemList::DeleteItem(long iid) {
    for (POSITION pos = GetHeadPosition(); pos != nullptr;) {
        const POSITION at = pos;
        CItem* item = GetNext(pos);
        if (item != nullptr && item->m_IID == iid) {
            RemoveAt(at);
            return;
        }
    }
}

long CItemList::GetIIDFromName(std::string_view name) const {
    const std::u32string key = ItemNameKey(name);
    for (POSITION pos = GetHeadPosition(); pos != nullptr;) {
        const CItem* item = GetNext(pos);
        if (item != nullptr && ItemNameKey(item->m_ItemName) == key)
            return item->m_IID;
    }
    return 0;
}

int CItemList::ItemForward(CItem* a, CItem* b) {
    return -Sign(CompareTextNoCase(b->m_ItemName, a->m_ItemName));
}

int CItemList::ItemBackward(CItem* a, CItem* b) {
    return -Sign(CompareTextNoCase(a->m_ItemName, b->m_ItemName));
}

std::u32string ItemNameKey(std::string_view name) {
    const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii || !IsUtf8(name))
        return FoldedText(name);
    const QString composed = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))
                                 .normalized(QString::NormalizationForm_C);
    return FoldedText(composed.toStdString());
}

std::string ItemNameKeyRule() {
    // The folding's own tables (TextFold.h) are this rule's version; the
    // composition is Qt's, by the version of its Unicode tables.
    return StrFormat("ItemNameKey 1: NFC, simple case folding; Unicode tables %d",
                     static_cast<int>(QChar::currentUnicodeVersion()));
}

// CItemMap -----------------------------------------------------------------------

CItemMap::CItemMap() {
    InitHashTable(257);
}

CItemMap::~CItemMap() {
    ClearMap();
}

void CItemMap::Grow() {
    const UINT buckets = GetHashTableSize();
    if (static_cast<UINT>(GetCount()) > buckets)
        RehashTable(2 * buckets + 1);
}

CItem* CItemMap::FindItem(long iid) const {
    CItem* item = nullptr;
    return Lookup(iid, item) ? item : nullptr;
}

CItem* CItemMap::Adopt(const CItem& item, bool* added) {
    if (added != nullptr)
        *added = false;
    if (CItem* held = FindItem(item.m_IID)) {
        *held = item;
        return held;
    }
    auto copy = std::unique_ptr<CItem>(new (std::nothrow) CItem(item));
    if (copy == nullptr)
        return nullptr;
    SetAt(item.m_IID, copy.get());
    Grow();
    if (added != nullptr)
        *added = true;
    return copy.release();
}

HRESULT CItemMap::AddNewItem(const CItem& item) {
    return Adopt(item) != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT CItemMap::DeleteItem(long iid) {
    CItem* item = FindItem(iid);
    if (item == nullptr || !RemoveKey(iid))
        return E_FAIL;
    delete item;
    return S_OK;
}

void CItemMap::ClearMap() {
    POSITION pos = GetStartPosition();
    while (pos != nullptr) {
        long iid = 0;
        CItem* item = nullptr;
        GetNextAssoc(pos, iid, item);
        delete item;
    }
    RemoveAll();
}

bool SameItemFields(const CItem& a, const CItem& b) {
    return a.m_ItemName == b.m_ItemName && a.m_AlternateName == b.m_AlternateName && a.m_Notes == b.m_Notes &&
           a.m_Relevance == b.m_Relevance && a.m_HelpURL == b.m_HelpURL && a.m_AudioRef == b.m_AudioRef &&
           a.m_References == b.m_References;
}

HRESULT CItemMap::UpdateItemFields(CItemDatabase* db, const CItem& stored, const CItem& wanted) {
    if (db == nullptr || !db->IsOpen() || stored.m_IID != wanted.m_IID)
        return E_FAIL;
    // A field the row has as it is keeps what the file holds (NULL stays NULL).
    std::string columns;
    std::vector<CDBValue> values;
    auto text = [&](const char* column, const std::string& now, const std::string& to) {
        if (now == to)
            return;
        columns += columns.empty() ? "" : ", ";
        columns.append(column).append(" = ?");
        values.push_back(CDBValue::Text(to));
    };
    text("ItemName", stored.m_ItemName, wanted.m_ItemName);
    text("AlternateName", stored.m_AlternateName, wanted.m_AlternateName);
    text("Notes", stored.m_Notes, wanted.m_Notes);
    text("HelpURL", stored.m_HelpURL, wanted.m_HelpURL);
    text("AudioRef", stored.m_AudioRef, wanted.m_AudioRef);
    text("\"References\"", stored.m_References, wanted.m_References);
    if (stored.m_Relevance != wanted.m_Relevance) {
        columns += columns.empty() ? "" : ", ";
        columns += "Relevance = ?";
        values.push_back(CDBValue::Real(wanted.m_Relevance));
    }
    if (!columns.empty()) {
        values.push_back(CDBValue::Integer(wanted.m_IID));
        const bool renamed = stored.m_ItemName != wanted.m_ItemName;
        CItemNameClaim claim;
        HRESULT hr = renamed ? claim.Begin(db->m_dataSource, wanted.m_ItemName, wanted.m_IID) : S_OK;
        if (SUCCEEDED(hr))
            hr = db->ExecuteSQL("UPDATE tblITEM SET " + columns + " WHERE IID = ?", values, false);
        if (SUCCEEDED(hr) && renamed)
            hr = claim.Commit();
        if (FAILED(hr)) {
            DisplayOLEDBErrorRecords(hr);
            return hr;   // memory keeps what the file keeps
        }
    }
    if (CItem* item = FindItem(wanted.m_IID)) {
        const bool keepsFlags[2] = {item->m_bMarked, item->m_bFlag};
        *item = wanted;
        item->m_bMarked = keepsFlags[0];
        item->m_bFlag = keepsFlags[1];
    }
    return S_OK;
}

HRESULT CItemMap::UpdateItem(CItemDatabase* db, long iid, const std::string& itemName,
                             const std::string& notes, const std::string& alternateName, float relevance,
                             const std::string& references, const std::string& helpURL,
                             const std::string& audioRef) {
    if (db == nullptr || !db->IsOpen())
        return E_FAIL;
    CItemNameClaim claim;
    HRESULT hr = claim.Begin(db->m_dataSource, itemName, iid);
    if (SUCCEEDED(hr))
        hr = db->ExecuteSQL(
            "UPDATE tblITEM SET ItemName = ?, AlternateName = ?, Notes = ?, Relevance = ?, HelpURL = ?, "
            "AudioRef = ?, \"References\" = ? WHERE IID = ?",
            {CDBValue::Text(itemName), CDBValue::Text(alternateName), CDBValue::Text(notes),
             CDBValue::Real(relevance), CDBValue::Text(helpURL), CDBValue::Text(audioRef),
             CDBValue::Text(references), CDBValue::Integer(iid)},
            false);
    if (SUCCEEDED(hr))
        hr = claim.Commit();
    if (FAILED(hr)) {
        DisplayOLEDBErrorRecords(hr);
        return hr;   // memory keeps what the file keeps
    }
    if (CItem* item = FindItem(iid)) {
        item->m_IID = iid;
        item->m_ItemName = itemName;
        item->m_Notes = notes;
        item->m_AlternateName = alternateName;
        item->m_Relevance = relevance;
        item->m_References = references;
        item->m_HelpURL = helpURL;
        item->m_AudioRef = audioRef;
    }
    return hr;
}

// Reads the rows of `sql` into the map and the database's list. The progress window
// is given a line every 100 items, and the Stop flag is looked at then; the
// thread's pending events (the window's repaint, a click on Stop) are handled at
// the first of those points and then on a clock, not at every one of them. A failure to open the statement is returned without a message; a failure
// to read a row is shown and returned, with the items read so far kept.
HRESULT CItemMap::LoadItems(CItemDatabase* db, const std::string& sql, bool cancelable,
                            std::vector<std::unique_ptr<CItem>>* retired) {
    if (db == nullptr || !db->IsOpen())
        return E_FAIL;
    // The list borrows the map's items: it lets go of them before they are freed.
    db->m_ItemList.RemoveAll();
    if (retired == nullptr) {
        ClearMap();
        return ReadRows(db, sql, cancelable, nullptr);
    }
    std::unordered_set<long> named;
    const HRESULT hr = ReadRows(db, sql, cancelable, &named);
    // Whatever ended the read, the map holds what the list holds.
    std::vector<long> lost;
    for (POSITION pos = GetStartPosition(); pos != nullptr;) {
        long iid = 0;
        CItem* item = nullptr;
        GetNextAssoc(pos, iid, item);
        if (named.count(iid) == 0)
            lost.push_back(iid);
    }
    for (long iid : lost) {
        retired->emplace_back(FindItem(iid));
        RemoveKey(iid);
    }
    return hr;
}

HRESULT CItemMap::ReadRows(CItemDatabase* db, const std::string& sql, bool cancelable,
                           std::unordered_set<long>* named) {
    db->m_nRowsWithoutIdentifier = 0;

    ProgressWindow progress(db, cancelable);
    SendLine(*progress.dialog, 0, "Reading item database. This may take several minutes. Please wait.");
    CPumpClock pump;

    CSession session;
    CCommand command;
    HRESULT hr = session.Open(db->m_dataSource);
    if (SUCCEEDED(hr))
        hr = command.Open(session, sql);
    if (FAILED(hr)) {
        // The open reads up to the first row, the whole table when it is sorted: a
        // text beyond the bound fails it already, and is named as for any row.
        if (hr == DB_E_DATAOVERFLOW)
            ShowLoadFailure(hr);
        return hr;
    }
    const HRESULT first = command.MoveFirst();
    if (FAILED(first)) {
        ShowLoadFailure(first);
        return first;
    }

    CItemRecord record;
    int count = 0;
    for (hr = first; hr == S_OK; hr = command.MoveNext()) {
        record.ClearRecord();
        record.GetRow(command);
        if (!record.m_IID.Usable()) {
            ++db->m_nRowsWithoutIdentifier;
            continue;
        }
        // One lookup finds the slot; a statement that names an item twice keeps the
        // first. Read in place, an item held from before takes its row as the same
        // object.
        const long iid = record.m_IID.value;
        CItem*& slot = (*this)[iid];
        const bool held = slot != nullptr;
        if (held && (named == nullptr || named->count(iid) != 0))
            continue;
        if (!held) {
            slot = new (std::nothrow) CItem;
            if (slot == nullptr) {
                RemoveKey(iid);
                return E_OUTOFMEMORY;
            }
        }
        CItem* const item = slot;
        if (named != nullptr)
            named->insert(iid);
        // The row buffer is cleared before the next row: its texts move over. The
        // progress line shows the name as read, blanks and all.
        const bool lineDue = (count + 1) % kProgressEvery == 0;
        std::string nameAsRead;
        if (lineDue && record.m_ItemName.Usable())
            nameAsRead = record.m_ItemName.value;
        item->TakeRecord(record);
        db->m_ItemList.AddToEnd(item);
        if (!held)
            Grow();

        if (++count % kProgressEvery == 0) {
            if (progress.dialog->isVisible())
                SendLine(*progress.dialog, 1, StrFormat("%d: %s", count, nameAsRead.c_str()));
            pump.PumpWhenDue();
            if (cancelable && progress.dialog->m_bStopLoad)
                return DB_E_CANCELED;
        }
    }
    if (FAILED(hr)) {
        ShowLoadFailure(hr);
        return hr;
    }
    return first;
}
