// The upgrade of a session database to revision 6.0 (see SessionDatabase.h): trace
// values move from the old scale (ten times the value; samples in their upper 16
// bits) to the current one. The trace columns need no widening to go with it: in
// SQLite they are integers of any size already. Why the order of the steps matters:
//  - The write lock comes first, then the revision check again: two programs opening
//    an old file at once must not both convert it.
//  - The backup is complete and verified before anything changes, and made while no
//    one can write; it is the way back should the new scale be unwanted.
//  - Conversion and revision row share one transaction, so a file is either wholly
//    old or wholly new - a failure half-way can never leave a mixed file behind that
//    the revision row would then hide.
//  - A trace whose sample block is missing or shorter than its size cannot be
//    converted; it is left exactly as it is and reported once, and the others are
//    converted all the same. Were it to stop the upgrade, the file would stay old
//    for good and every open would try again, backup and all.
#include "store/session/SessionDatabase.h"

#include "platform/base/Result.h"
#include "platform/data/DataSource.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/WindowMessages.h"
#include "store/core/DataLoadDialog.h"
#include "store/core/OleDbErrors.h"
#include "store/session/RevisionHistoryRecord.h"
#include "store/session/SessionRows.h"
#include "store/session/TraceData.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace {

using namespace sessionrows;

constexpr const char* kTargetRevision = "6.0";
constexpr int kTargetRevisionNumber = 6;

struct RevisionState {
    bool hasTarget = false;   // a row says exactly "6.0"
    int highest = 0;          // the highest revision number of the rows
};

bool NeedsUpgrade(const RevisionState& state) {
    return !state.hasTarget && state.highest < kTargetRevisionNumber;
}

HRESULT ReadRevisions(const CDataSource& source, RevisionState& state) {
    state = RevisionState{};
    CRevisionHistoryRecord record;
    HRESULT hr = record.Open(source);
    while (hr == S_OK) {
        if (record.m_Rev_ver == kTargetRevision) {
            state.hasTarget = true;
            break;
        }
        state.highest = std::max(state.highest, CRevisionHistoryRecord::RevisionNumber(record.m_Rev_ver));
        hr = record.MoveNext();
    }
    return FAILED(hr) ? hr : S_OK;
}

bool SameContents(const std::string& a, const std::string& b) {
    std::ifstream fa(a, std::ios::binary);
    std::ifstream fb(b, std::ios::binary);
    if (!fa || !fb)
        return false;
    std::vector<char> ba(1 << 16), bb(1 << 16);
    for (;;) {
        fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
        fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
        const std::streamsize n = fa.gcount();
        if (n != fb.gcount() || !std::equal(ba.begin(), ba.begin() + n, bb.begin()))
            return false;
        if (n < static_cast<std::streamsize>(ba.size()))
            return fa.eof() && fb.eof() && !fa.bad() && !fb.bad();
    }
}

// Copies the file to its backup name through a work file beside it, checks the copy
// byte for byte and only then puts it in the place of an older backup.
bool WriteBackupCopy(const std::string& path) {
    const std::string backup = SessionBackupPath(path);
    const std::string work = backup + ".tmp";
    std::error_code ec;
    bool ok = std::filesystem::copy_file(path, work, std::filesystem::copy_options::overwrite_existing, ec) &&
              SameContents(path, work);
    if (ok) {
        std::filesystem::rename(work, backup, ec);
        ok = !ec;
    }
    if (!ok)
        std::filesystem::remove(work, ec);
    return ok;
}

void ShowNoTraceData() {
    AfxMessageBox("Unable to retrieve trace data from database.", MB_OK | MB_ICONERROR);
}

}  // namespace

bool CSessionDatabase::UpdateFields() {
    RevisionState state;
    HRESULT hr = ReadRevisions(m_dataSource, state);
    if (FAILED(hr)) {
        DisplayOLEDBErrorRecords(hr);
        return false;
    }
    if (!NeedsUpgrade(state))
        return true;

    CSession lock;
    hr = lock.Open(m_dataSource);
    if (SUCCEEDED(hr))
        hr = lock.StartTransaction();
    if (SUCCEEDED(hr))
        hr = ReadRevisions(m_dataSource, state);
    if (FAILED(hr)) {
        DisplayOLEDBErrorRecords(hr);
        return false;
    }
    if (!NeedsUpgrade(state))
        return true;   // another program upgraded the file meanwhile

    const std::string path = m_dataSource.GetPath();
    if (!WriteBackupCopy(path)) {
        AfxMessageBox("Unable to write the backup copy " + SessionBackupPath(path) +
                          " of the session database. The database was not updated.",
                      MB_OK | MB_ICONERROR);
        return false;
    }

    CDataLoadDialog progress(0, nullptr);
    const char* text = "Updating session database. Please wait.";
    SendMessage(&progress, WM_DATALOAD_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
    PumpMessages();   // shown once; the conversion itself runs without pumping

    bool ok = ConvertTraceRecords();
    if (ok)
        ok = SUCCEEDED(ExecuteSQL("INSERT INTO tblRevisionHistory(Rev_ver,Rev_desc,Rev_author) VALUES(?,?,?);",
                                  {CDBValue::Text(kTargetRevision), CDBValue::Text("updated tblTraces"),
                                   CDBValue::Text("program")},
                                  true));
    if (ok) {
        hr = lock.Commit();
        if (FAILED(hr)) {
            DisplayOLEDBErrorRecords(hr);
            ok = false;
        }
    }
    if (!ok && lock.InTransaction())
        lock.Abort();
    progress.DestroyWindow();
    return ok;
}

bool CSessionDatabase::ConvertTraceRecords() {
    CWriteTransaction transaction;
    HRESULT hr = transaction.Begin(m_dataSource);
    if (FAILED(hr)) {
        DisplayOLEDBErrorRecords(hr);
        return false;
    }

    // The keys first: rows are then changed one by one, never under a running query.
    std::vector<long> traceIds;
    hr = LoadRows(m_dataSource, "SELECT TraceID FROM tblTraces ORDER BY TraceID;", {},
                  [&traceIds](const CCommand& row) {
                      traceIds.push_back(Long(row, 1));
                      return S_OK;
                  },
                  nullptr, 0);
    if (FAILED(hr))
        return false;

    CCommand select, updateAll, updateValues;
    hr = select.Create(transaction.Session());
    if (SUCCEEDED(hr))
        hr = select.SetText(
            "SELECT TraceID, SessionID, ItemString, PointString, ItemID, PointID, PotencyID, DosageID, "
            "FilterID, Peak, Hold, \"Drop\", GridX, GridY, UncompressedSize, TraceData FROM tblTraces "
            "WHERE TraceID = ?;");
    if (SUCCEEDED(hr))
        hr = updateAll.Create(transaction.Session());
    if (SUCCEEDED(hr))
        hr = updateAll.SetText(
            "UPDATE tblTraces SET Peak = ?, Hold = ?, \"Drop\" = ?, UncompressedSize = ?, TraceData = ? "
            "WHERE TraceID = ?;");
    if (SUCCEEDED(hr))
        hr = updateValues.Create(transaction.Session());
    if (SUCCEEDED(hr))
        hr = updateValues.SetText("UPDATE tblTraces SET Peak = ?, Hold = ?, \"Drop\" = ? WHERE TraceID = ?;");
    if (FAILED(hr)) {
        DisplayOLEDBErrorRecords(hr);
        return false;
    }

    std::vector<std::uint8_t> block;
    std::vector<std::int32_t> samples;
    bool damaged = false;
    for (const long traceId : traceIds) {
        hr = select.BindInt64(1, traceId);
        if (SUCCEEDED(hr))
            hr = select.Open();
        if (SUCCEEDED(hr))
            hr = select.MoveFirst();
        if (FAILED(hr)) {
            DisplayOLEDBErrorRecords(hr);
            return false;
        }
        if (hr != S_OK)
            continue;   // gone meanwhile: nothing to convert
        const long peak = ConvertOldScaleValue(Long(select, 10));
        const long hold = ConvertOldScaleValue(Long(select, 11));
        const long drop = ConvertOldScaleValue(Long(select, 12));
        std::int64_t size = 0;
        const bool sizeKnown = select.GetInt64(15, size) == DBSTATUS_S_OK;
        const bool hasBlock = select.GetBlob(16, block) == DBSTATUS_S_OK;
        select.Close();

        CCommand* update = &updateValues;
        std::vector<CDBValue> params;
        if (!sizeKnown || size == 0) {
            // A trace without samples: only its values change.
            params = {CDBValue::Integer(peak), CDBValue::Integer(hold), CDBValue::Integer(drop),
                      CDBValue::Integer(traceId)};
        } else if (!hasBlock || !IsUsableTraceData(size, block.size())) {
            damaged = true;   // left as it is: its values and block go together
            continue;
        } else {
            DecodeTraceData(block.data(), size, samples);
            for (std::int32_t& sample : samples)
                sample = ConvertOldScaleSample(sample);
            update = &updateAll;
            params = {CDBValue::Integer(peak), CDBValue::Integer(hold), CDBValue::Integer(drop),
                      CDBValue::Integer(static_cast<std::int64_t>(samples.size()) * 4),
                      CDBValue::Blob(EncodeTraceData(samples.data(), samples.size())),
                      CDBValue::Integer(traceId)};
        }
        for (std::size_t i = 0; SUCCEEDED(hr) && i < params.size(); ++i)
            hr = update->SetParam(i + 1, std::move(params[i]));
        if (SUCCEEDED(hr))
            hr = update->Execute();
        if (FAILED(hr)) {
            DisplayOLEDBErrorRecords(hr);
            return false;
        }
    }

    hr = transaction.Commit();
    if (FAILED(hr)) {
        DisplayOLEDBErrorRecords(hr);
        return false;
    }
    if (damaged)
        ShowNoTraceData();
    return true;
}
