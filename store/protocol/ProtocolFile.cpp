#include "store/protocol/ProtocolFile.h"

#include "platform/base/AppFolder.h"
#include "platform/base/Result.h"
#include "platform/base/Strings.h"
#include "platform/data/TextFold.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Prompter.h"
#include "store/protocol/ProtocolDatabase.h"
#include "store/protocol/ProtocolRows.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <system_error>

using namespace protocol_rows;

// ---------------------------------------------------------------------------
// The file's text

ProtocolFileError ParseProtocolFile(std::string_view text, CProtocolFileContent& content) {
    content = {};
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark)
        text.remove_prefix(kByteOrderMark.size());

    bool first = true;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const std::string trimmed = Trim(line);

        if (first) {
            first = false;
            content.name = trimmed;
            if (content.name.empty())
                return ProtocolFileError::EmptyName;
            continue;
        }
        if (content.pids.size() >= static_cast<std::size_t>(kMaxSequenceSteps))
            return ProtocolFileError::TooManyPoints;
        // The number is the run of digits the line starts with; none is PID 0.
        std::int64_t pid = 0;
        for (char c : trimmed) {
            if (c < '0' || c > '9')
                break;
            pid = pid * 10 + (c - '0');
            if (pid > std::numeric_limits<std::int32_t>::max())
                return ProtocolFileError::BadNumber;
        }
        content.pids.push_back(static_cast<std::int32_t>(pid));
    }
    return first ? ProtocolFileError::EmptyName : ProtocolFileError::None;
}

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

std::string ProposeProtocolFileName(const std::string& protocolName) {
    std::string name;
    constexpr std::string_view kDropped = "\"/\\[]:;=,";
    for (char c : protocolName)
        if (kDropped.find(c) == std::string_view::npos)
            name += c;
    return name + ".pro";
}

// ---------------------------------------------------------------------------
// Export and import

namespace {

// The system's words for an errno value, for the file messages.
std::string ErrnoText(int err) {
    std::string text = TrimRight(GetSystemMessageText(static_cast<HRESULT>(Win32ErrorFromErrno(err))));
    return text.empty() ? std::string(std::strerror(err)) : text;
}

std::string ProtocolFolder(const char* name) {
    const std::string folder = GetApplicationFolder() + name;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);   // a folder that cannot be made: the dialog starts elsewhere
    return folder;
}

// Reads the whole file: 0, or the errno of the failure; `opened` tells an open
// failure from a read failure.
int ReadWholeFile(const std::string& path, std::string& text, bool& opened) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    opened = file != nullptr;
    if (!file)
        return errno ? errno : EIO;
    char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
        text.append(buffer, got);
    return std::ferror(file.get()) ? EIO : 0;
}

// Writes the file in full; 0 or the errno of the failure.
int WriteWholeFile(const std::string& path, const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return errno ? errno : EIO;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    const int writeError = written ? 0 : (errno ? errno : EIO);
    if (std::fclose(file) != 0 && written)
        return errno ? errno : EIO;
    return writeError;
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
    // A file that could not be written in full is reported like one that could
    // not be made: a cut-off export must not pass for a good one.
    if (const int err = WriteWholeFile(path, FormatProtocolFile(*protocol))) {
        AfxMessageBox(StrFormat("Failed to create file '%s'. (%s)", path.c_str(), ErrnoText(err).c_str()),
                      MB_OK | MB_ICONERROR);
        return false;
    }
    AfxMessageBox(StrFormat("Protocol '%s' exported successfully.", protocol->m_strSeqName.c_str()), MB_OK);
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

    // The whole file is read and checked before anything is written.
    std::string text;
    bool opened = false;
    if (const int err = ReadWholeFile(path, text, opened)) {
        if (!opened)
            AfxMessageBox(StrFormat("Failed to open file. (%s)", ErrnoText(err).c_str()), MB_OK | MB_ICONERROR);
        else
            AfxMessageBox(readError, MB_OK | MB_ICONINFORMATION);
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

    long sid = 0;
    if (const CTovricProtocol* existing = m_pProtocolList->GetItemFromName(name)) {
        sid = existing->m_nSID;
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
    for (std::size_t order = 0; order < content.pids.size(); ++order) {
        const HRESULT hr = ExecuteSQL(
            "INSERT INTO tblSeqDescr (SID, PID, SeqOrder) VALUES (?, ?, ?);",
            {CDBValue::Integer(sid), CDBValue::Integer(content.pids[order]),
             CDBValue::Integer(static_cast<std::int64_t>(order))},
            true);
        if (FAILED(hr)) {
            AfxMessageBox(readError, MB_OK | MB_ICONINFORMATION);
            group.Abort();
            return 0;
        }
    }
    if (FAILED(group.Commit()))
        return 0;

    CTovricProtocol* protocol = GetProtocolFromId(sid);
    if (!protocol) {
        auto record = std::make_unique<CTovricProtocol>();
        record->m_nSID = static_cast<std::int32_t>(sid);
        record->m_strSeqName = name;
        record->m_dtModDate = created;
        m_pProtocolList->AddToEnd(record.get());
        protocol = record.release();
    }
    protocol->LoadSeqDescr(this);
    AfxMessageBox(StrFormat("Protocol '%s' imported successfully.", name.c_str()), MB_OK);
    return sid;
}
