#include "store/protocol/ProtocolFile.h"

#include "platform/base/AppFolder.h"
#include "platform/base/BoundedFile.h"
#include "platform/base/OutputFile.h"
#include "platform/base/Result.h"
#include "platform/base/Strings.h"
#include "platform/data/RowChange.h"
#include "platform/data/TextFold.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Prompter.h"
#include "store/core/OleDbErrors.h"
#include "store/protocol/ProtocolDatabase.h"
#include "store/protocol/ProtocolRows.h"

#include <filesystem>
#include <memory>
#include <system_error>

using namespace protocol_rows;

// ---------------------------------------------------------------------------
// The file's text

namespace {

// A text on one line: a line break inside a name or description would read back
// as a step of its own.
std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    return text;
}

}  // namespace

std::string FormatProtocolFile(const CTovricProtocol& protocol) {
    std::string text = OneLine(protocol.m_strSeqName) + "\n";
    for (const CAnatomyPoint* point : protocol.m_pointList)
        text += StrFormat("%ld: %s (%s)\n", static_cast<long>(point->m_nPID), OneLine(point->m_strAbbrev).c_str(),
                          OneLine(point->m_strDescription).c_str());
    return text;
}

// ---------------------------------------------------------------------------
// Export and import

namespace {

// The system's words for a Win32 error, for the file messages.
std::string ErrorText(long err) {
    return TrimRight(GetSystemMessageText(static_cast<HRESULT>(err)));
}

std::string ProtocolFolder(const char* name) {
    const std::string folder = GetApplicationFolder() + name;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);   // a folder that cannot be made: the dialog starts elsewhere
    return folder;
}

// Why an import file could not be read, for "Failed to open file. (%s)".
std::string ReadFailureText(long err) {
    switch (err) {
    case ERROR_BAD_FILE_TYPE:
        return "This is not a regular file: a pipe, a device or a socket cannot be imported.";
    case ERROR_FILE_TOO_LARGE:
        return StrFormat("The file is larger than %zu MB, far more than a protocol file holds.",
                         kMaxTextFileSize / (1024 * 1024));
    default:
        return ErrorText(err);
    }
}

}  // namespace

bool CProtocolDatabase::ExportProtocol(long sid) {
    const CTovricProtocol* protocol = GetProtocolFromId(sid);
    if (!protocol) {
        AfxMessageBox("Failed to locate protocol in database.", MB_OK | MB_ICONERROR);
        return false;
    }
    CFileDialog dialog(false, ".pro", ProposeProtocolFileName(protocol->m_strSeqName),
                       OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kProtocolFileFilter);
    dialog.m_ofn.title = "Export file name:";
    dialog.m_ofn.initialFolder = ProtocolFolder(kExportFolder);
    if (dialog.DoModal() != IDOK)
        return false;

    const std::string path = dialog.GetPathName();
    // "All Files" lets the user pick the protocol database itself, or any other
    // file the program works on: writing over it would destroy it. The export is
    // written whole to a temporary file and renamed over the target: a failed
    // overwrite leaves the old file as it was, and a cut-off export never passes for
    // a good one.
    if (const long err = WriteOutputFile(path, FormatProtocolFile(*protocol), m_strPath)) {
        AfxMessageBox(StrFormat("Failed to create file '%s'. (%s)", path.c_str(), OutputFileErrorText(err).c_str()),
                      MB_OK | MB_ICONERROR);
        return false;
    }
    AfxMessageBox(StrFormat("Protocol '%s' exported successfully.", protocol->m_strSeqName.c_str()),
                  MB_OK | MB_ICONINFORMATION);
    return true;
}

long CProtocolDatabase::ImportProtocol() {
    CFileDialog dialog(true, ".pro", "", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kProtocolFileFilter);
    dialog.m_ofn.title = "Select import file:";
    dialog.m_ofn.initialFolder = ProtocolFolder(kImportFolder);
    if (dialog.DoModal() != IDOK)
        return 0;
    const std::string path = dialog.GetPathName();
    const std::string readError = StrFormat("Error reading file '%s'. The protocol was not imported correctly.",
                                            path.c_str());

    // The whole file is read and checked before anything is written. Only a
    // regular file of sane size is read: a FIFO would block the program and a
    // device such as /dev/zero would never end.
    std::string text;
    if (const long err = ReadRegularFile(path, text)) {
        if (err == ERROR_READ_FAULT)
            AfxMessageBox(readError, MB_OK | MB_ICONINFORMATION);
        else
            AfxMessageBox(StrFormat("Failed to open file. (%s)", ReadFailureText(err).c_str()),
                          MB_OK | MB_ICONERROR);
        return 0;
    }
    CProtocolFileContent content;
    switch (ParseProtocolFile(text, content)) {
    case ProtocolFileError::None:
        break;
    case ProtocolFileError::EmptyName:
        AfxMessageBox("The protocol name is empty or invalid.", MB_OK | MB_ICONERROR);
        return 0;
    case ProtocolFileError::BadNumber:
    case ProtocolFileError::NotText:
        AfxMessageBox(readError, MB_OK | MB_ICONINFORMATION);
        return 0;
    case ProtocolFileError::TooManyPoints:
        AfxMessageBox(StrFormat("The file '%s' holds more than %d points, more than a protocol can hold. "
                                "The protocol was not imported.",
                                path.c_str(), kMaxSequenceSteps),
                      MB_OK | MB_ICONERROR);
        return 0;
    }
    // The name as the database will hold it, so that a second import of the same
    // file finds the protocol the first one made.
    const std::string name = Utf8Truncate(content.name, kNameChars);

    // The protocol of that name as the file holds it now: another window may have
    // created or deleted one since the list was read.
    long sid = 0;
    {
        CQuery query;
        const HRESULT hr = query.Open(this, "SELECT SID FROM tblSeq WHERE SeqName = ? COLLATE NOCASEU ORDER BY SID;",
                                      {CDBValue::Text(name)});
        if (FAILED(hr))
            return 0;
        if (hr == S_OK)
            sid = ReadInt32(query.Row(), 1);
    }
    if (sid != 0) {
        const int answer = AfxMessageBox(
            StrFormat("There is an existing protocol in the database called '%s'. Do you want to overwrite "
                      "this protocol? There is no way to undo the operation.",
                      name.c_str()),
            MB_YESNOCANCEL | MB_ICONINFORMATION);
        if (answer != IDYES)
            return 0;
    }

    // One transaction: a failure anywhere leaves the old sequence, or no new
    // protocol, behind.
    CWriteGroup group;
    if (FAILED(group.Begin(this)))
        return 0;
    const COleDateTime created = COleDateTime::GetCurrentTime();
    if (sid != 0) {
        // The protocol the question named: another program may have deleted it
        // while the question was open.
        const HRESULT stored = FindParentRow(group.Session(), {"tblSeq", "SID", sid});
        if (stored != S_OK) {
            group.Abort();
            if (FAILED(stored))
                DisplayOLEDBErrorRecords(stored);
            else
                AfxMessageBox(StrFormat("Another program deleted the protocol '%s' since it was shown here, so the "
                                        "import was not stored.",
                                        name.c_str()),
                              MB_OK | MB_ICONEXCLAMATION);
            return 0;
        }
        if (FAILED(ExecuteSQL("DELETE FROM tblSeqDescr WHERE SID = ?;", {CDBValue::Integer(sid)}, true))) {
            AfxMessageBox("Error ocurred when deleting existing protocol from the database.",
                          MB_OK | MB_ICONINFORMATION);
            group.Abort();
            return 0;
        }
    } else {
        sid = InsertProtocolRow(group.Session(), name, created);
        if (sid == 0) {
            AfxMessageBox("Error ocurred when creating new protocol in database.", MB_OK | MB_ICONERROR);
            group.Abort();
            return 0;
        }
    }
    // A step is stored only where its point is: one naming a point this database
    // does not hold (a file from a database whose points carry other identifiers,
    // a point another program deleted) would be a step of no point.
    std::size_t passedOver = 0;
    for (std::size_t order = 0, place = 0; order < content.pids.size(); ++order) {
        StepParent missing = StepParent::None;
        const HRESULT hr = StoreStep(group.Session(), sid, content.pids[order], static_cast<int>(place), &missing);
        if (hr == DB_E_NOTFOUND && missing == StepParent::Point) {
            ++passedOver;
            continue;
        }
        if (FAILED(hr)) {
            DisplayOLEDBErrorRecords(hr);
            AfxMessageBox(readError, MB_OK | MB_ICONINFORMATION);
            group.Abort();
            return 0;
        }
        ++place;
    }
    if (FAILED(group.Commit()))
        return 0;

    CTovricProtocol* protocol = GetProtocolFromId(sid);
    if (!protocol) {
        auto record = std::make_unique<CTovricProtocol>();
        record->m_nSID = static_cast<std::int32_t>(sid);
        record->m_strSeqName = name;
        record->m_storedName = CDBValue::Text(name);
        record->m_dtModDate = created;
        m_pProtocolList->AddToEnd(record.get());
        protocol = record.release();
    }
    protocol->LoadSeqDescr(this);
    if (passedOver == 0)
        AfxMessageBox(StrFormat("Protocol '%s' imported successfully.", name.c_str()), MB_OK | MB_ICONINFORMATION);
    else
        AfxMessageBox(StrFormat("Protocol '%s' imported. %zu of its steps name no point of this protocol database; "
                                "%s not stored.",
                                name.c_str(), passedOver, passedOver == 1 ? "it was" : "they were"),
                      MB_OK | MB_ICONINFORMATION);
    return sid;
}
