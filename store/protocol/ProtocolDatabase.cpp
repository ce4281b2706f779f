#include "store/protocol/ProtocolDatabase.h"

#include "platform/base/Result.h"
#include "platform/base/Strings.h"
#include "platform/data/Command.h"
#include "platform/data/RowChange.h"
#include "platform/data/Session.h"
#include "platform/data/TextFold.h"
#include "platform/ui/Prompter.h"
#include "store/core/KeyedTables.h"
#include "store/core/NewNameDlg.h"
#include "store/core/OleDbErrors.h"
#include "store/core/PassedOver.h"
#include "store/core/References.h"
#include "store/core/TextWidths.h"
#include "store/protocol/ProtocolRows.h"
#include "store/protocol/SequenceLoader.h"

#include <new>
#include <vector>

using namespace protocol_rows;

namespace {

constexpr const char* kNewNamePrompt = "Enter new protocol name:";
constexpr const char* kNameUsed = "This name is already used for another protocol, please use a unique name.";

// Asks for a protocol name; the entered name trimmed, or nothing on Cancel.
// `initial` is what the field starts with: a rename starts from the name it changes.
bool AskProtocolName(std::string& name, const std::string& initial = {}) {
    CNewNameDlg dialog;
    dialog.LimitName(widths::tblSeq::SeqName, "A protocol name");
    dialog.m_strPrompt = kNewNamePrompt;
    dialog.m_strName = initial;
    if (dialog.DoModal() != IDOK)
        return false;
    name = Trim(dialog.m_strName);
    return true;
}

// The tables whose rows the programs hold by their keys (those other rows name);
// pictures and points are read with "SELECT *", by position.
const std::vector<TableShape>& ProtocolTableShapes() {
    static const std::vector<TableShape> shapes = KeyedTableShapes(
        ReferenceDatabase::Protocol,
        {{"tblImages",
          {"IID", "ImageCode", "ImageName", "IsDetailImage", "Notes", "Width", "Height", "UncompressedSize",
           "BlobData"},
          true},
         {"tblPoints",
          {"PID", "IID", "SIID", "MID", "PointCode", "ModifierID", "SeqOrder", "Symmetry", "Description", "Notes",
           "X", "Y", "X2", "Y2", "UncompressedSize", "AudioBlob"},
          true}});
    return shapes;
}

}  // namespace

CProtocolDatabase::CProtocolDatabase()
    : CAbstractDatabase("ProtocolDbPath", "protocol.mdb"),
      m_pProtocolList(std::make_unique<CTovricProtocolList>(this)),
      m_pImageList(std::make_unique<CTovricImageList>(this)),
      m_pModifierList(std::make_unique<CPointCodeModifierList>(this)),
      m_pPointList(std::make_unique<CAnatomyPointList>()),
      m_pMeridianList(std::make_unique<CMeridianList>(this)) {}

CProtocolDatabase::~CProtocolDatabase() {
    // The lists that borrow points go before the points do.
    m_pProtocolList->ClearList();
    m_pMeridianList->ClearList();
    m_pPointList->ClearPointList();
    m_pMeridianList.reset();
    m_pImageList.reset();
    m_pModifierList.reset();
    m_pProtocolList.reset();
    m_pPointList.reset();
}

// ---------------------------------------------------------------------------
// Opening

bool CProtocolDatabase::InitDatabase() {
    const HRESULT hr = OpenDatabase("");
    if (SUCCEEDED(hr))
        return true;
    if (hr == DB_E_NOTABLE) {
        const std::string path = FileDialog();
        if (!path.empty())
            return SUCCEEDED(OpenDatabase(path));
    }
    return false;
}

HRESULT CProtocolDatabase::OpenDatabase(std::string path) {
    HRESULT hr = OpenDataSource(std::move(path));
    if (FAILED(hr)) {
        AfxMessageBox("Please open a new Tovric protocol database file in the following dialog.", MB_OK);
        const std::string chosen = FileDialog();
        if (chosen.empty())
            return hr;
        hr = OpenDataSource(chosen);
        if (FAILED(hr))
            return hr;
    }

    // Every list is read in one read transaction: one state of the file and one
    // lock for some hundred statements. Sequences to renumber are written after it.
    std::vector<CStepOrder> renumber;
    {
        CReadGroup reading;
        reading.Begin(this);
        // The protocols borrow the points that are about to be replaced.
        m_pProtocolList->ClearList();
        m_pImageList->LoadList();
        m_pModifierList->LoadList();
        m_pMeridianList->LoadList();
        m_pPointList->LoadList(this, 0, false);
        m_pMeridianList->LoadPoints();
        m_pProtocolList->ReadList(renumber);
    }
    // What the lists passed over is said now that the file is free again.
    CPassedOver::SayWaiting(m_dataSource);
    RenumberSteps(this, renumber, S_OK);

    m_nImageCount = m_pImageList->GetCount();
    m_nProtocolCount = m_pProtocolList->GetCount();
    m_nMeridianCount = m_pMeridianList->GetCount();
    m_nPointCount = m_pPointList->GetCount();
    return hr;
}

bool CProtocolDatabase::IsValidDatabase(CDataSource& dataSource) {
    // The keys first: a table another tool rebuilt is made to give every new row
    // a key of its own before anything is read or written.
    if (!CheckKeyedFile(dataSource, ProtocolTableShapes(), "protocol"))
        return false;
    CSession session;
    return ProbeTable(dataSource, session, " \tSELECT \t\tSID, \t\tSeqName, \t\tNotes, \t\tModDate  \t\tFROM tblSeq",
                      ReadOnlyText(),
                      "I was unable to open the Sequence table in the requested protocol database file.");
}

bool CProtocolDatabase::LoadProtocolList() {
    const bool loaded = m_pProtocolList->LoadList();
    m_nProtocolCount = m_pProtocolList->GetCount();
    return loaded;
}

HRESULT CProtocolDatabase::LoadImageList() {
    const HRESULT hr = m_pImageList->LoadList();
    m_nImageCount = m_pImageList->GetCount();
    return hr;
}

bool CProtocolDatabase::LoadNewPointFromDatabase(long pid) {
    return pid != 0 && m_pPointList->LoadNewPointFromDatabase(this, pid) == S_OK;
}

// ---------------------------------------------------------------------------
// Images

void CProtocolDatabase::GetNextImage(POSITION& position, long& iid, CTovricImage*& image) const {
    image = m_pImageList->GetNext(position);
    iid = image ? image->m_nIID : 0;
}

long CProtocolDatabase::AddNewImage(CTovricImage* image) {
    if (!image)
        return 0;
    try {
        CSession session;
        HRESULT hr = session.Open(m_dataSource);
        if (FAILED(hr)) {
            DisplayOLEDBErrorRecords(hr);
            return 0;
        }
        const std::string code = Utf8Truncate(image->m_strImageCode, kCodeChars);
        const std::string name = Utf8Truncate(image->m_strImageName, kNameChars);
        const std::string notes = Utf8Truncate(image->m_strNotes, kNotesChars);
        std::int64_t iid = 0;
        hr = InsertRow(session, "tblImages",
                       {{"IID", CDBValue::Ignore()},
                        {"ImageCode", CDBValue::Text(code)},
                        {"ImageName", CDBValue::Text(name)},
                        {"IsDetailImage", CDBValue::Integer(0)},
                        {"Notes", CDBValue::Text(notes)},
                        {"Width", CDBValue::Integer(0)},
                        {"Height", CDBValue::Integer(0)},
                        {"UncompressedSize", CDBValue::Integer(0)},
                        {"BlobData", CDBValue::Null()}},
                       &iid, "IID");
        if (FAILED(hr)) {
            DisplayOLEDBErrorRecords(hr);
            return 0;
        }
        image->m_nIID = static_cast<std::int32_t>(iid);
        image->m_strImageCode = code;
        image->m_strImageName = name;
        image->m_strNotes = notes;
        image->m_bIsDetailImage = false;
        m_pImageList->AddToEnd(image);
        return image->m_nIID;
    } catch (const std::exception&) {
        ShowCaughtException();
        return 0;
    }
}

HRESULT CProtocolDatabase::DeleteImage(long iid) {
    // Its points and the steps on them go with it (References.h).
    CSession session;
    HRESULT hr = session.Open(m_dataSource);
    if (SUCCEEDED(hr))
        hr = CReferringRows(ReferenceDatabase::Protocol)
                 .Delete(session, "tblImages", "IID = ?", {CDBValue::Integer(iid)})
                 .hr;
    if (FAILED(hr))
        DisplayOLEDBErrorRecords(hr);
    if (hr == S_OK)
        m_pImageList->DeleteItem(iid);
    return hr;
}

// ---------------------------------------------------------------------------
// Protocols

HRESULT CProtocolDatabase::IsProtocolStored(long sid) {
    CQuery query;
    const HRESULT hr = query.Open(this, "SELECT 1 FROM tblSeq WHERE SID = ?;", {CDBValue::Integer(sid)});
    return FAILED(hr) ? hr : hr == S_OK ? S_OK : S_FALSE;
}

bool CProtocolDatabase::IsProtocolNameUnique(const std::string& name) {
    // Names compare the way the protocol list's GetItemFromName does, so "IT'S"
    // finds "it's" and "ÄPFEL" finds "äpfel".
    CQuery query;
    const HRESULT hr = query.Open(this, "SELECT Count(*) AS NumSeq FROM tblSeq WHERE SeqName = ? COLLATE NOCASEU;",
                                  {CDBValue::Text(name)});
    if (FAILED(hr))
        return true;
    return hr != S_OK || ReadInt32(query.Row(), 1) == 0;
}

long CProtocolDatabase::InsertProtocolRow(CSession& session, const std::string& name, COleDateTime modDate) {
    std::int64_t sid = 0;
    const HRESULT hr = InsertRow(session, "tblSeq",
                                 {{"SID", CDBValue::Ignore()},
                                  {"SeqName", CDBValue::Text(Utf8Truncate(name, kNameChars))},
                                  {"Notes", CDBValue::Text("")},
                                  {"ModDate", CDBValue::Real(modDate.m_dt)}},
                                 &sid, "SID");
    if (FAILED(hr)) {
        DisplayOLEDBErrorRecords(hr);
        return 0;
    }
    if (sid == 0) {
        AfxMessageBox("An error occurred when inserting a new protocol record.", MB_OK | MB_ICONERROR);
        return 0;
    }
    return static_cast<long>(sid);
}

long CProtocolDatabase::CreateProtocol(std::string name) {
    try {
        const bool asked = name.empty();
        if (asked && (!AskProtocolName(name) || name.empty()))
            return 0;
        name = Utf8Truncate(name, kNameChars);   // as the row will hold it
        // A name the caller gives is its own business; an entered one must be new.
        if (asked && !IsProtocolNameUnique(name)) {
            AfxMessageBox(kNameUsed, MB_OK | MB_ICONERROR);
            return 0;
        }

        CSession session;
        const HRESULT hr = session.Open(m_dataSource);
        if (FAILED(hr)) {
            DisplayOLEDBErrorRecords(hr);
            return 0;
        }
        const COleDateTime now = COleDateTime::GetCurrentTime();
        const long sid = InsertProtocolRow(session, name, now);
        if (sid == 0)
            return 0;

        auto protocol = std::make_unique<CTovricProtocol>();
        protocol->m_nSID = static_cast<std::int32_t>(sid);
        protocol->m_strSeqName = name;
        protocol->m_storedName = CDBValue::Text(name);
        protocol->m_dtModDate = now;
        m_pProtocolList->AddToEnd(protocol.get());
        protocol.release();
        return sid;
    } catch (const std::exception&) {
        ShowCaughtException();
        return 0;
    }
}

bool CProtocolDatabase::RenameProtocol(long sid) {
    CTovricProtocol* protocol = GetProtocolFromId(sid);
    if (!protocol)
        return false;
    // The name shown is the one the new name replaces: another window may have
    // renamed the protocol since, and that rename is not written over. The row is
    // the one read when it holds the name as it was read, compared in SQL: what the
    // list shows of it (cut to its width, its bytes made text) tells nothing.
    const std::string seen = protocol->m_strSeqName;
    const CDBValue asRead = protocol->m_storedName;
    std::string name;
    if (!AskProtocolName(name, seen) || name.empty())
        return false;
    // The look at the stored name, the check for a duplicate and the update are one
    // transaction, so no other program renames in between.
    CWriteGroup group;
    if (FAILED(group.Begin(this)))
        return false;
    std::string stored;
    CDBValue storedValue;
    bool found = false;
    bool same = false;
    {
        CQuery query;
        const HRESULT hr = query.Open(this, "SELECT SeqName, SeqName IS ? FROM tblSeq WHERE SID = ?;",
                                      {asRead, CDBValue::Integer(sid)});
        if (FAILED(hr)) {
            group.Abort();
            AfxMessageBox("Internal database error occurred.", MB_OK);
            return false;
        }
        found = hr == S_OK;
        if (found) {
            ReadText(query.Row(), 1, kNameChars, stored);   // as the list reads it, so NULL is ""
            query.Row().GetValue(1, storedValue);
            same = ReadInt32(query.Row(), 2) != 0;
        }
    }
    if (!same) {
        group.Abort();
        if (found) {
            protocol->m_strSeqName = stored;
            protocol->m_storedName = storedValue;
        }
        AfxMessageBox(found ? "Another program renamed this protocol since it was shown here, so your name was not "
                              "stored.\n\nStored now: " +
                                  stored + "\nYou typed: " + name
                            : "Another program deleted this protocol since it was shown here, so your name was not "
                              "stored.",
                      MB_OK | MB_ICONERROR);
        return false;
    }
    if (!IsProtocolNameUnique(name)) {
        group.Abort();
        AfxMessageBox(kNameUsed, MB_OK | MB_ICONERROR);
        return false;
    }
    HRESULT hr = ExecuteSQL("UPDATE tblSeq SET SeqName = ? WHERE SID = ? AND SeqName IS ?;",
                            {CDBValue::Text(name), CDBValue::Integer(sid), asRead}, true);
    if (SUCCEEDED(hr))
        hr = group.Commit();
    else
        group.Abort();
    if (FAILED(hr)) {
        AfxMessageBox("Internal database error occurred.", MB_OK);
        return false;
    }
    protocol->m_strSeqName = name;
    protocol->m_storedName = CDBValue::Text(name);
    return true;
}

namespace {

// The protocol by its key and, when given, by its name as it was read (of its own
// kind and uncut), compared in SQL: a rename by another program is a change the
// question did not name.
std::string ProtocolWhere(const CDBValue* name) { return name == nullptr ? "SID = ?" : "SID = ? AND SeqName IS ?"; }
std::vector<CDBValue> ProtocolParams(long sid, const CDBValue* name) {
    std::vector<CDBValue> params = {CDBValue::Integer(sid)};
    if (name != nullptr)
        params.push_back(*name);
    return params;
}

}  // namespace

HRESULT CProtocolDatabase::FindProtocolDeletion(long sid, const CDBValue& name, RowsTaken& rows) {
    CSession session;
    HRESULT hr = session.Open(m_dataSource);
    if (SUCCEEDED(hr))
        hr = CReferringRows(ReferenceDatabase::Protocol)
                 .Find(session, "tblSeq", ProtocolWhere(&name), ProtocolParams(sid, &name), rows);
    return hr;
}

HRESULT CProtocolDatabase::DeleteProtocol(long sid, const RowsTaken* asked, const CDBValue* name, bool* changed) {
    if (changed != nullptr)
        *changed = false;
    // The steps go with the protocol; left behind they would be rows that no
    // protocol owns.
    CWriteGroup group;
    HRESULT hr = group.Begin(this);
    if (FAILED(hr))
        return hr;
    const CReferringRows::Outcome outcome =
        CReferringRows(ReferenceDatabase::Protocol)
            .Delete(group.Session(), "tblSeq", ProtocolWhere(name), ProtocolParams(sid, name), asked);
    hr = outcome.hr;
    if (FAILED(hr)) {
        DisplayOLEDBErrorRecords(hr);
        group.Abort();
        return hr;
    }
    if (outcome.changed) {
        group.Abort();
        if (changed != nullptr)
            *changed = true;
        return S_FALSE;
    }
    hr = group.Commit();
    if (FAILED(hr))
        return hr;
    return m_pProtocolList->DeleteProtocol(sid) ? S_OK : S_FALSE;
}
