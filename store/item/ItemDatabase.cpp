/*
 * Opens, checks and closes an item database file, and keeps its attributes, its item map and its
 * item list in memory in step with it. Each open path first opens and checks the file, then
 * LoadOpened reads the attributes and then the items. When that load fails, the new file is closed
 * and the file open before is reopened and read again, and m_bReadAgain tells the caller so. A
 * full item load replaces every item object, while ReadAgainIfChanged reads only when m_readWatch
 * reports a change, updates items in place and moves items the file lost into m_RetiredItems. Item
 * names written here go through a name claim that is begun before the row is written and committed
 * after it, and recordset rows merge into the held items and attributes by identifier.
 */
#include "store/item/ItemDatabase.h"

#include "platform/base/AppFolder.h"
#include "platform/base/Result.h"
#include "platform/base/Strings.h"
#include "platform/com/Variant.h"
#include "platform/data/Command.h"
#include "platform/data/RecordsetFields.h"
#include "platform/data/ErrorInfo.h"
#include "platform/data/RowChange.h"
#include "platform/data/SchemaCheck.h"
#include "platform/data/Session.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Prompter.h"
#include "store/core/OleDbErrors.h"
#include "store/item/ItemDialogs.h"
#include "store/item/ItemNameClaim.h"
#include "store/item/ItemRecords.h"
#include "store/item/ReferringRows.h"
#include "widgets/ErrorUI.h"

#include <cerrno>
#include <filesystem>
#include <new>
#include <system_error>
#include <vector>

namespace {

// The rows arrive in the program's case-insensitive name order, which is the order CItemList
// keeps, so the list needs no sort after a load.
constexpr const char* kLoadItemsSql = "SELECT * FROM tblITEM ORDER BY ItemName COLLATE NOCASEU;";
// NewDatabase copies this file from the program folder to make a new database.
constexpr const char* kTemplateFile = "item_template.mdb";
// IsValidDatabase accepts a file only when some revision-history row holds exactly this text.
constexpr const char* kItemDatabaseVersion = "4.0";
constexpr const char* kNoItemTableText =
    "I was unable to open the Item table in the requested database file. This is probably not a valid item database.";

// The tables of an item database the programs read, each with the columns its
// records read by position. The importance table may be missing (the item editor
// then lists no importance choices). Items, attributes and states are told apart
// by their identifiers, which the grids hold their rows by: each is its table's
// INTEGER PRIMARY KEY.
const std::vector<TableShape>& ItemTableShapes() {
    // Built once, on first use, and shared by every check. An entry gives the table, its columns
    // in the order its record reads them, a flag that is true only for the weighting table (the
    // table that may be missing), and, for the three tables whose rows are held by identifier, the
    // key column.
    static const std::vector<TableShape> shapes = {
        {CItemRecord::kTable,
         {"IID", "ItemName", "AlternateName", "Notes", "Relevance", "HelpURL", "AudioRef", "References"},
         false,
         "IID"},
        {CCharRecord::kTable,
         {"CID", "CharName", "Notes", "Required", "DeltaType", "MultistateType", "Availability", "Reliability",
          "Units", "Tolerance", "TolerancePercent", "StatesUsed", "ParentChar"},
         false,
         "CID"},
        {CCharStateRecord::kTable,
         {"CSID", "CID", "CharStateName", "Notes", "Implicit", "LinkChar", "MinValue", "MaxValue"},
         false,
         "CSID"},
        {CDescrRecord::kTable, {"IID", "CID", "CSID", "X", "TXT", "Notes", "SEQ"}},
        {"tblRevisionHistory", {"Rev_id", "Rev_ver", "Rev_desc", "Rev_author", "Rev_date", "Rev_memo"}},
        {"tblWeighting", {"ID", "Weight", "Description"}, true},
    };
    return shapes;
}

// Said after a refusal of a file chosen to work on instead of the open one.
constexpr const char* kStillInUseText = "The item database in use stays open; nothing was cleared.";
// Given to CheckChosenFile's trial open when no database is open, so that a refusal says nothing
// was opened rather than that the open one stays.
constexpr const char* kNoneOpenedText = "No item database was opened.";

void ShowError(const std::string& text) {
    AfxMessageBox(text, MB_OK | MB_ICONERROR);
}

// A recordset field read for a "load from recordset": false when the recordset
// cannot give it; the target changes only when the field holds the expected kind.
bool ReadText(const IRecordsetFields& rs, const char* name, std::string& target) {
    CComVariant value;
    // A field the recordset cannot give returns false, and the caller then drops the whole row.
    if (FAILED(rs.GetFieldValue(name, &value)))
        return false;
    // Any other variant type, such as VT_NULL for a NULL field, returns true and leaves the target
    // as it was, so the item keeps its default.
    if (value.vt == VT_BSTR)
        target = Utf8FromBstr(value.bstrVal);
    return true;
}

bool ReadFloat(const IRecordsetFields& rs, const char* name, float& target) {
    CComVariant value;
    if (FAILED(rs.GetFieldValue(name, &value)))
        return false;
    // Only a single-precision value is taken. A double or an integer in this field returns true
    // and leaves the target unchanged.
    if (value.vt == VT_R4)
        target = value.fltVal;
    return true;
}

bool ReadBool(const IRecordsetFields& rs, const char* name, bool& target) {
    CComVariant value;
    if (FAILED(rs.GetFieldValue(name, &value)))
        return false;
    // Any value other than VARIANT_FALSE counts as true, not only VARIANT_TRUE (-1).
    if (value.vt == VT_BOOL)
        target = value.boolVal != VARIANT_FALSE;
    return true;
}

bool ReadByte(const IRecordsetFields& rs, const char* name, std::uint8_t& target) {
    CComVariant value;
    if (FAILED(rs.GetFieldValue(name, &value)))
        return false;
    // Only an unsigned byte is taken; a short holding the same number is passed over.
    if (value.vt == VT_UI1)
        target = value.bVal;
    return true;
}

bool ReadLong(const IRecordsetFields& rs, const char* name, long& target) {
    CComVariant value;
    if (FAILED(rs.GetFieldValue(name, &value)))
        return false;
    // Only a 32-bit integer variant is taken. A 16-bit or 64-bit one returns true with the target
    // unchanged.
    if (value.vt == VT_I4)
        target = value.lVal;
    return true;
}

// The identifier of the row: a 32-bit integer other than 0, else 0.
long ReadIdentifier(const IRecordsetFields& rs, const char* name) {
    long id = 0;
    // ReadLong returns true even for a variant of another type, and id then stays 0. So an absent
    // field and a field of the wrong type both give 0, which the recordset loaders treat as a row
    // to drop.
    return ReadLong(rs, name, id) ? id : 0;
}

}  // namespace

CItemDatabase::CItemDatabase()
    : CAbstractDatabase("ItemDbPath", "item.mdb"), m_pCharList(std::make_unique<CCharList>()) {
    // Bounds the bytes of any one value the connection reads. A longer text fails its read with
    // DB_E_DATAOVERFLOW, which the loaders and CheckLinkTexts report as a value that is too long.
    m_openOptions.maxValueBytes = kMaxItemValueBytes;
}

CItemDatabase::~CItemDatabase() {
    m_IdentMap.RemoveAll();
    // The list only borrows the map's items, so it is emptied before ClearMap frees them.
    m_ItemList.RemoveAll();
    m_ItemMap.ClearMap();
}

HRESULT CItemDatabase::LoadSqlItems(const std::string& /*sql*/, CAttributeTreeNode* /*node*/) {
    return 0;
}

// --- opening and closing ---------------------------------------------------------

HRESULT CItemDatabase::OpenDatabase(std::string path) {
    // After the call, m_bReadAgain tells the caller whether the previous file was put back. It
    // starts false for this attempt.
    m_bReadAgain = false;
    // Taken before anything is opened, so that LoadOpened can return to this file when the new one
    // fails to load. It is empty when nothing was open.
    const Opened previous = OpenNow();
    // IsValidDatabase sets this flag when the version is the file's only fault. It is reset so
    // that an earlier attempt's flag does not pick the message below.
    m_bWrongVersion = false;
    HRESULT hr = OpenDataSource(path);
    if (FAILED(hr)) {
        // IsValidDatabase has said what is wrong, unless it was only the version.
        if (m_bWrongVersion)
            ShowError(path.empty() ? std::string("Wrong item database version.")
                                   : StrFormat("Wrong item database version in file: %s.", path.c_str()));
        // A second chance: the user picks another file. A cancelled dialog gives an empty path and
        // returns the first failure.
        AfxMessageBox("Please open a new Tovric item database file in the following dialog.", MB_OK);
        const std::string chosen = FileDialog();
        if (chosen.empty())
            return hr;
        m_bWrongVersion = false;
        // The chosen file goes through the same open and check, with its own version message on
        // failure.
        hr = OpenDataSource(chosen);
        if (FAILED(hr)) {
            if (m_bWrongVersion)
                ShowError(StrFormat("Wrong item database version in file '%s'.", chosen.c_str()));
            return hr;
        }
    }
    // Reached only once some file has opened; the load may still fail and fall back to the
    // previous file.
    return LoadOpened(previous);
}

// The same as OpenDatabase, but with no file dialog after a failure, because the caller already
// chose the path.
HRESULT CItemDatabase::OpenChosenDatabase(const std::string& path) {
    m_bReadAgain = false;
    const Opened previous = OpenNow();
    m_bWrongVersion = false;
    const HRESULT hr = OpenDataSource(path);
    if (FAILED(hr)) {
        if (m_bWrongVersion)
            ShowError(StrFormat("Wrong item database version in file: %s.", path.c_str()));
        return hr;
    }
    return LoadOpened(previous);
}

HRESULT CItemDatabase::OpenOutsideDatabase(const std::string& path, const std::string& unchanged) {
    CErrorNote note(unchanged);
    m_bReadAgain = false;
    const Opened previous = OpenNow();
    m_bWrongVersion = false;
    // An outside file is loaded with outside set. This skips keying the names and reads every link
    // text once, so that an overlong value fails the open now instead of during later work.
    const HRESULT hr = OpenOutsideDataSource(path);
    if (SUCCEEDED(hr))
        return LoadOpened(previous, true);
    // IsValidDatabase has said what is wrong, unless it was only the version.
    if (m_bWrongVersion)
        ShowError(StrFormat("Wrong item database version in file: %s.", path.c_str()));
    else if (hr != DB_E_SCHEMAVIOLATION)
        ShowError(UnreadableFileText(path, hr));   // no database, an empty or a damaged one
    return hr;
}

bool CItemDatabase::CheckChosenFile(const std::string& path) const {
    // The trial uses a separate, throwaway database object, so this object's open file, items and
    // attributes are untouched whatever the result.
    CItemDatabase check;
    return SUCCEEDED(check.OpenOutsideDatabase(path, IsOpen() ? kStillInUseText : kNoneOpenedText));
}

CItemDatabase::Opened CItemDatabase::OpenNow() const {
    // Returns an empty Opened when no file is open; LoadOpened then has nothing to return to.
    return IsOpen() ? Opened{m_strPath, m_strConnectionString} : Opened{};
}

HRESULT CItemDatabase::LoadOpened(const Opened& previous, bool outside) {
    m_bReadAgain = false;
    // A file this program writes keeps its items' name keys (ItemNameClaim.h): one
    // that lacks them, or holds rows another program wrote, is keyed first.
    // A file that refuses the record of the rule its keys were made by keeps them
    // all the same: its keys are checked whole at every open, which the user is told.
    if (std::string refusal; !outside && KeyItemNames(m_dataSource, &refusal) == S_OK && !refusal.empty())
        AfxMessageBox(StrFormat("This item database did not take the record of how its item names are compared "
                                "(table tblNameKeyRule: %s). Its items are found by their names all the same, and "
                                "their names are checked again each time the database is opened.",
                                refusal.c_str()),
                      MB_OK | MB_ICONWARNING);
    // The newly opened file is read with Cancel; the file open before, read again
    // after a failure, is not: it was in use, and is again.
    HRESULT hr = m_pCharList->LoadList(this);
    // The attributes are read first and the items second; the first failure skips the steps after
    // it.
    if (SUCCEEDED(hr))
        hr = LoadItems(true);
    // Only an outside file gets the link-text read.
    if (SUCCEEDED(hr) && outside)
        hr = CheckLinkTexts();
    if (SUCCEEDED(hr))
        return hr;
    // Nothing half-read stays: the items in memory belong to the open file or to none.
    CloseDatabase(false);
    // For example, when a chosen file's items fail to read, the user is left in the file that was
    // open before, read again without Cancel. When even that read fails, no file stays open.
    if (!previous.path.empty() && SUCCEEDED(Reopen(previous.path, previous.connectionString))) {
        // Tells the caller that the old file is back, not the one it asked for.
        m_bReadAgain = true;
        if (FAILED(m_pCharList->LoadList(this)) || FAILED(LoadItems(false)))
            CloseDatabase(false);
    }
    return hr;
}

HRESULT CItemDatabase::CheckLinkTexts() {
    // Reads every TXT and Notes value of tblDESCR and keeps none of them. The read exists only so
    // that a text beyond the connection's bound fails here.
    CSession session;
    CCommand command;
    HRESULT hr = session.Open(m_dataSource);
    if (SUCCEEDED(hr))
        hr = command.Open(session, "SELECT TXT, Notes FROM tblDESCR;");
    if (SUCCEEDED(hr)) {
        // The empty body is intended: stepping through the rows is the whole check. The loop ends
        // at the first result other than S_OK, and the end of the rows is a success code.
        for (hr = command.MoveFirst(); hr == S_OK; hr = command.MoveNext()) {
        }
    }
    if (SUCCEEDED(hr))
        return S_OK;
    if (hr == DB_E_DATAOVERFLOW) {
        // The error records are dropped because the plain too-long message takes their place.
        ClearErrorInfo();
        ShowError(kValueTooLongText);
    } else {
        DisplayOLEDBErrorRecords(hr);
    }
    return hr;
}

bool CItemDatabase::IsValidDatabase(CDataSource& dataSource) {
    m_bWrongVersion = false;
    // Any standard exception from the checks below refuses the file with the item-table message.
    try {
        // The shape first, before any row is read: a view in place of a table may run
        // without end, and a table without the columns reads as nonsense.
        CSession session;
        std::string problem;
        HRESULT hr = session.Open(dataSource);
        if (SUCCEEDED(hr))
            hr = CheckTableShapes(session, ItemTableShapes(), problem);
        // A missing table is named specially when it is the item table itself; `problem` holds the
        // checker's description.
        if (hr == DB_E_NOTABLE && problem.find(CItemRecord::kTable) != std::string::npos) {
            ShowError(kNoItemTableText);
            return false;
        }
        // Any other missing table or wrong shape is reported with the checker's own description of
        // it.
        if (hr == DB_E_NOTABLE || hr == DB_E_SCHEMAVIOLATION) {
            ShowError(StrFormat("This is not a valid Tovric item database: %s.", problem.c_str()));
            return false;
        }
        if (FAILED(hr)) {
            DisplayOLEDBErrorRecords(hr);
            return false;
        }
        session.Close();

        // Reads the item table through its default command; a false result refuses the file, and
        // the probe is given the item-table text to show.
        if (!ProbeTable(dataSource, session, CItemRecord::kDefaultCommand,
                        ReadOnlyText(), kNoItemTableText))
            return false;

        CCommand revisions;
        hr = revisions.Open(session, kRevisionHistoryCommand);
        if (FAILED(hr)) {
            DisplayOLEDBErrorRecords(hr);
            return false;
        }
        CTextField version;
        // One matching row is enough, and rows with a NULL or another version are passed over. For
        // example, rows "3.0" and "4.0" accept the file, while a single row "4.00" does not.
        for (hr = revisions.MoveFirst(); hr == S_OK; hr = revisions.MoveNext()) {
            version.Read(revisions, kRevVerOrdinal, kRevVerChars);
            if (version.status == DBSTATUS_S_OK && version.value == kItemDatabaseVersion)
                return true;
        }
        // Reached when no row matched, or when the read stopped early. The open paths then report
        // a wrong version instead of a damaged file.
        m_bWrongVersion = true;
        return false;
    } catch (const std::exception&) {
        ShowError("I was unable to open the Item table in the requested database file.");
        return false;
    }
}

void CItemDatabase::CloseDatabase(bool writeIni) {
    // The base closes the file first.
    CAbstractDatabase::CloseDatabase(writeIni);
    // The list is emptied before the map frees the items it borrows; the items retired by in-place
    // reads are freed too, and so is the attribute list.
    m_ItemList.RemoveAll();
    m_ItemMap.ClearMap();
    m_RetiredItems.clear();
    m_pCharList->ClearList();
}

HRESULT CItemDatabase::NewDatabase() {
    const std::string templatePath = GetProgramFolder() + kTemplateFile;
    std::error_code ec;
    // Checked before the dialog, so the user is not asked for a name when no copy can be made.
    if (!std::filesystem::is_regular_file(templatePath, ec)) {
        ShowError("The template database file: " + templatePath + " was not found. Cannot create new database.");
        return E_FAIL;
    }
    CFileDialog dialog(false, ".mdb", "", OFN_HIDEREADONLY, "Database Files (*.mdb)|*.mdb|All Files (*.*)|*.*||");
    dialog.m_ofn.title = "Create new database name:";
    // Beside the database in use, else among the user's data: never wherever the
    // program happened to be started.
    dialog.m_ofn.initialFolder = IsOpen() && !m_strPath.empty()
                                     ? std::filesystem::path(m_strPath).parent_path().string()
                                     : GetApplicationFolder();
    // A cancelled dialog returns 1, which is a success code, so the caller sees no error although
    // nothing was created.
    if (dialog.DoModal() != IDOK)
        return 1;
    const std::string path = dialog.GetPathName();

    // Never over an existing file: the copy fails when one is there.
    if (!std::filesystem::copy_file(templatePath, path, std::filesystem::copy_options::none, ec) || ec) {
        // The filesystem error is turned into a Win32 error for ErrorUI. When ec holds no error,
        // EEXIST is reported.
        ErrorUI(Win32ErrorFromErrno(ec ? ec.value() : EEXIST), "There was an error creating the new database file.");
        return E_FAIL;
    }
    // The template may be write-protected; the copy must not be.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::replace, ec);
    if (ec) {
        ErrorUI(Win32ErrorFromErrno(ec.value()), "There was an error setting file attributes.");
        return E_FAIL;
    }
    // The new file is opened and its attributes are read; no item load follows here.
    const HRESULT hr = OpenDataSource(path);
    if (SUCCEEDED(hr))
        m_pCharList->LoadList(this);
    return hr;
}

// --- items -------------------------------------------------------------------------

HRESULT CItemDatabase::ReadAgainIfChanged() {
    if (!IsOpen())
        return E_FAIL;
    // S_FALSE means the file is unchanged since the last read, and nothing is reloaded.
    if (!m_readWatch.Changed(m_dataSource))
        return S_FALSE;
    // The attributes reload as a whole, while the items reload in place.
    HRESULT hr = m_pCharList->LoadList(this);
    if (SUCCEEDED(hr)) {
        // In place: the windows that show items keep their pointers through the read,
        // which lets them repaint (the progress window's events), until their owner
        // reads and shows the items anew.
        hr = m_ItemMap.LoadItems(this, kLoadItemsSql, false, &m_RetiredItems);
    }
    if (FAILED(hr))
        m_readWatch.Forget();   // not current: read again at the next look
    // Gives S_OK after a read, S_FALSE when the file was unchanged, and the failure otherwise.
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CItemDatabase::LoadItems(bool cancelable) {
    // Taken before the read: a commit during it is read again at the next look.
    m_readWatch.Changed(m_dataSource);
    // The list lets go first, then the map frees the items, then the retired ones. After these
    // three lines no earlier item pointer is valid.
    m_ItemList.RemoveAll();
    m_ItemMap.ClearMap();
    m_RetiredItems.clear();
    // No retired list is passed, so every row gets a new item object.
    const HRESULT hr = m_ItemMap.LoadItems(this, kLoadItemsSql, cancelable);
    if (FAILED(hr))
        m_readWatch.Forget();
    return hr;
}

HRESULT CItemDatabase::UpdateItem(long iid, const std::string& itemName, const std::string& notes,
                                  const std::string& alternateName, float relevance,
                                  const std::string& references, const std::string& helpURL,
                                  const std::string& audioRef) {
    return m_ItemMap.UpdateItem(this, iid, itemName, notes, alternateName, relevance, references, helpURL,
                                audioRef);
}

CItem* CItemDatabase::KeepItem(const CItem& item) {
    bool added = false;
    // Adopt either refreshes the item already held under that IID or stores a copy of it.
    CItem* kept = m_ItemMap.Adopt(item, &added);
    // Only a newly added item goes onto the list, so this path never lists an IID twice. New items
    // go to the end, outside the list's name order.
    if (kept != nullptr && added)
        m_ItemList.AddToEnd(kept);
    return kept;
}

HRESULT CItemDatabase::AddNewItem(CItem* item, NameRead read) {
    if (!IsOpen())
        return E_FAIL;
    if (item == nullptr)
        return E_INVALIDARG;
    CSession session;
    HRESULT hr = session.Open(m_dataSource);
    if (FAILED(hr)) {
        DisplayOLEDBErrorRecords(hr);
        return hr;
    }
    // The caller's own object is trimmed too, so the caller, the claim and the row all see the
    // same name.
    item->m_ItemName = Trim(item->m_ItemName);

    CItemRecord record;
    // IID 0 marks an item not stored yet: the column is ignored, and the database assigns the
    // identifier.
    if (item->m_IID == 0)
        record.m_IID.status = DBSTATUS_S_IGNORE;   // the database gives the identifier
    else
        record.m_IID = {static_cast<std::int32_t>(item->m_IID), DBSTATUS_S_OK};
    record.m_ItemName.Set(item->m_ItemName, CItemRecord::kNameChars);
    record.m_AlternateName.Set(item->m_AlternateName, CItemRecord::kNameChars);
    record.m_Notes.Set(item->m_Notes, CItemRecord::kNotesChars);
    record.m_Relevance = {item->m_Relevance, DBSTATUS_S_OK};
    record.m_HelpURL.Set(item->m_HelpURL, CItemRecord::kHelpURLChars);
    record.m_AudioRef.Set(item->m_AudioRef, CItemRecord::kRefChars);
    record.m_References.Set(item->m_References, CItemRecord::kRefChars);

    // InsertRow fills this with the IID of the inserted row, whether the code gave it or the
    // database did.
    std::int64_t newKey = 0;
    CItemNameClaim claim;
    // Checks the name against the existing rows, unless `read` says the caller already did. The
    // claim's key columns are written in the same row, and the claim is committed only after the
    // insert succeeds.
    hr = claim.Begin(m_dataSource, record.m_ItemName.value, 0, read);
    if (SUCCEEDED(hr)) {
        std::vector<CColumnValue> values = record.Values();
        for (CColumnValue& key : claim.KeyColumns())
            values.push_back(std::move(key));
        hr = InsertRow(session, CItemRecord::kTable, values, &newKey, "IID");
    }
    if (SUCCEEDED(hr))
        hr = claim.Commit();
    // An integrity violation is returned without a message, for the caller to report.
    if (hr == DB_E_INTEGRITYVIOLATION)
        return hr;
    if (FAILED(hr)) {
        DisplayOLEDBErrorRecords(hr);
        return hr;
    }

    // Built from the record, not from `item`, so that memory holds the values as they were put
    // into the row.
    CItem stored;
    stored.m_IID = static_cast<long>(newKey);
    stored.m_ItemName = record.m_ItemName.value;
    stored.m_AlternateName = record.m_AlternateName.value;
    stored.m_Notes = record.m_Notes.value;
    stored.m_Relevance = record.m_Relevance.value;
    stored.m_HelpURL = record.m_HelpURL.value;
    stored.m_AudioRef = record.m_AudioRef.value;
    stored.m_References = record.m_References.value;
    // The caller's object learns its IID, but it is not the object kept: KeepItem stores a copy.
    item->m_IID = stored.m_IID;
    // The row is already written at this point, so an allocation failure leaves the item in the
    // file but not in memory.
    if (KeepItem(stored) == nullptr)
        return E_OUTOFMEMORY;
    // Success is returned as 1.
    return 1;
}

// Reads one row straight from the file into `item`, leaving the map and the list untouched.
HRESULT CItemDatabase::ReadStoredItem(long iid, CItem& item) const {
    CSession session;
    CCommand command;
    HRESULT hr = session.Open(m_dataSource);
    if (SUCCEEDED(hr))
        hr = command.Open(session, std::string(CItemRecord::kDefaultCommand) + " WHERE IID = ?;",
                          {CDBValue::Integer(iid)});
    if (SUCCEEDED(hr))
        hr = command.MoveFirst();
    if (FAILED(hr)) {
        DisplayOLEDBErrorRecords(hr);
        return hr;
    }
    // Gives S_FALSE when no row has that IID, since an empty result from MoveFirst still counts as
    // success.
    if (hr != S_OK)
        return S_FALSE;
    CItemRecord record;
    record.GetRow(command);
    item.TakeRecord(record);
    return S_OK;
}

bool CItemDatabase::NewItemWizard(CItem* item) {
    IItemDialogs* dialogs = GetItemDialogs();
    return item != nullptr && dialogs != nullptr && dialogs->RunNewItemWizard(*this, *item);
}

void CItemDatabase::DeleteItem(long iid) {
    // The list only borrows the item, so it is removed there first, and then the map frees it. An
    // unknown IID changes neither.
    m_ItemList.DeleteItem(iid);
    m_ItemMap.DeleteItem(iid);
}

// --- attributes --------------------------------------------------------------------

bool CItemDatabase::ReloadChars() {
    return SUCCEEDED(m_pCharList->LoadList(this));
}

bool CItemDatabase::UpdateCharList() {
    return m_pCharList->UpdateList(this);
}

HRESULT CItemDatabase::AddNewChar(const CChar* attribute) {
    if (!IsOpen())
        return E_FAIL;
    if (attribute == nullptr)
        return E_INVALIDARG;
    CSession session;
    HRESULT hr = session.Open(m_dataSource);
    if (FAILED(hr)) {
        DisplayOLEDBErrorRecords(hr);
        // Returns 0 here.
        return 0;
    }
    // Attributes keep their identifier in every item database.
    CCharRecord record;
    record.m_CID = {static_cast<std::int32_t>(attribute->m_CID), DBSTATUS_S_OK};
    record.m_CharName.Set(attribute->m_CharName, CCharRecord::kNameChars);
    record.m_Notes.Set(attribute->m_Notes, CCharRecord::kNotesChars);
    record.m_Required = {static_cast<std::int16_t>(attribute->m_Required ? 1 : 0), DBSTATUS_S_OK};
    record.m_DeltaType.Set(attribute->m_DeltaType, CCharRecord::kDeltaTypeChars);
    record.m_MultistateType = {attribute->m_MultistateType, DBSTATUS_S_OK};
    record.m_Availability = {attribute->m_Availability, DBSTATUS_S_OK};
    record.m_Reliability = {attribute->m_Reliability, DBSTATUS_S_OK};
    record.m_Units.Set(attribute->m_Units, CCharRecord::kUnitsChars);
    record.m_Tolerance = {attribute->m_Tolerance, DBSTATUS_S_OK};
    record.m_TolerancePercent = {static_cast<std::int16_t>(attribute->m_TolerancePercent ? 1 : 0), DBSTATUS_S_OK};
    record.m_StatesUsed = {static_cast<std::int16_t>(attribute->m_StatesUsed), DBSTATUS_S_OK};
    record.m_ParentChar = {static_cast<std::int32_t>(attribute->m_ParentChar), DBSTATUS_S_OK};

    // The result tells both how the insert went and whether a parent the record names is missing.
    const RowWritten written = InsertAttribute(session, record);
    hr = written.hr;
    if (hr == DB_E_INTEGRITYVIOLATION)
        return hr;
    if (FAILED(hr)) {
        DisplayOLEDBErrorRecords(hr);
        return hr;
    }
    // With a missing parent, DB_E_NOTFOUND is returned and the attribute list is not changed.
    if (written.missing != MissingParent::None)
        return DB_E_NOTFOUND;
    CChar* stored = new (std::nothrow) CChar;
    if (stored == nullptr)
        return E_OUTOFMEMORY;
    stored->m_CID = attribute->m_CID;
    // The CID is set before FromRecord fills the rest from the record.
    stored->FromRecord(record);
    m_pCharList->AddToEnd(stored);
    return 1;
}

HRESULT CItemDatabase::UpdateChar(const CChar* attribute) {
    if (!IsOpen())
        return E_FAIL;
    if (attribute == nullptr)
        return E_INVALIDARG;
    // One statement writes every column from `attribute`, matched by CID; the in-memory attribute
    // list is not touched.
    return ExecuteSQL(
        "UPDATE tblCHAR SET CharName = ?, Notes = ?, Required = ?, DeltaType = ?, MultistateType = ?, "
        "Availability = ?, Reliability = ?, Units = ?, Tolerance = ?, TolerancePercent = ?, StatesUsed = ?, "
        "ParentChar = ? WHERE CID = ?",
        {CDBValue::Text(attribute->m_CharName), CDBValue::Text(attribute->m_Notes),
         CDBValue::Integer(attribute->m_Required ? 1 : 0), CDBValue::Text(attribute->m_DeltaType),
         CDBValue::Integer(attribute->m_MultistateType), CDBValue::Real(attribute->m_Availability),
         CDBValue::Real(attribute->m_Reliability), CDBValue::Text(attribute->m_Units),
         CDBValue::Real(attribute->m_Tolerance), CDBValue::Integer(attribute->m_TolerancePercent ? 1 : 0),
         CDBValue::Integer(attribute->m_StatesUsed), CDBValue::Integer(attribute->m_ParentChar),
         CDBValue::Integer(attribute->m_CID)},
        true);
}

// --- rows of a recordset -----------------------------------------------------------

CItem* CItemDatabase::LoadNewItemFromRecordset(const IRecordsetFields* rs) {
    if (rs == nullptr)
        return nullptr;
    try {
        CItem item;
        item.m_IID = ReadIdentifier(*rs, "IID");
        // A row without a usable IID is dropped.
        if (item.m_IID == 0)
            return nullptr;
        // A field missing from the recordset drops the whole row. A field of another type keeps
        // the CItem default; for example, a Relevance that is not single precision stays 5.
        if (!ReadText(*rs, "ItemName", item.m_ItemName) || !ReadText(*rs, "AlternateName", item.m_AlternateName) ||
            !ReadText(*rs, "Notes", item.m_Notes) || !ReadText(*rs, "HelpURL", item.m_HelpURL) ||
            !ReadText(*rs, "AudioRef", item.m_AudioRef) || !ReadText(*rs, "References", item.m_References) ||
            !ReadFloat(*rs, "Relevance", item.m_Relevance))
            return nullptr;
        // Trimmed like the names read from the file.
        item.m_ItemName = Trim(item.m_ItemName);
        // The result is the object actually held: an existing item under that IID takes these
        // values, or a new one is added to the map and to the end of the list.
        return KeepItem(item);
    } catch (const std::bad_alloc&) {
        ShowError("Out of memory.");
        return nullptr;
    }
}

CChar* CItemDatabase::LoadNewCharFromRecordset(const IRecordsetFields* rs) {
    if (rs == nullptr)
        return nullptr;
    try {
        // The unique_ptr owns the new attribute until the list takes it, so every early return and
        // every throw frees it.
        auto attribute = std::make_unique<CChar>();
        attribute->m_CID = ReadIdentifier(*rs, "CID");
        if (attribute->m_CID == 0)
            return nullptr;
        if (!ReadText(*rs, "CharName", attribute->m_CharName) || !ReadText(*rs, "Notes", attribute->m_Notes) ||
            !ReadText(*rs, "DeltaType", attribute->m_DeltaType) || !ReadText(*rs, "Units", attribute->m_Units) ||
            !ReadBool(*rs, "Required", attribute->m_Required) ||
            !ReadBool(*rs, "TolerancePercent", attribute->m_TolerancePercent) ||
            !ReadByte(*rs, "MultistateType", attribute->m_MultistateType) ||
            !ReadFloat(*rs, "Availability", attribute->m_Availability) ||
            !ReadFloat(*rs, "Reliability", attribute->m_Reliability) ||
            !ReadFloat(*rs, "Tolerance", attribute->m_Tolerance) ||
            !ReadLong(*rs, "ParentChar", attribute->m_ParentChar))
            return nullptr;
        if (CChar* held = m_pCharList->GetCharFromId(attribute->m_CID)) {
            *held = *attribute;   // keeps its states
            return held;
        }
        m_pCharList->AddToEnd(attribute.get());
        // Ownership is released only after AddToEnd returns, so a throw from AddToEnd still leaves
        // the object with the unique_ptr.
        return attribute.release();
    } catch (const std::bad_alloc&) {
        ShowError("Out of memory.");
        return nullptr;
    }
}
