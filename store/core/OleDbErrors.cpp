#include "store/core/OleDbErrors.h"

#include "platform/data/ErrorInfo.h"
#include "platform/ui/Prompter.h"
#include "store/core/ErrorsDialog.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t kMessageBuffer = 2048;
constexpr const char* kCaption = "OLE DB Error Message";

thread_local CGatheredErrors* t_gathered = nullptr;

// printf into the fixed message buffer: longer text is cut to the buffer, and a
// character the cut would split is dropped whole.
__attribute__((format(printf, 1, 2))) std::string FormatMessageText(const char* format, ...) {
    char buffer[kMessageBuffer];
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (written < 0)
        return {};
    std::size_t length = std::min(static_cast<std::size_t>(written), kMessageBuffer - 1);
    if (static_cast<std::size_t>(written) > length) {
        // Step back over the continuation bytes of the last, cut character.
        std::size_t start = length;
        while (start > 0 && (static_cast<unsigned char>(buffer[start - 1]) & 0xC0) == 0x80)
            --start;
        if (start > 0) {
            const auto lead = static_cast<unsigned char>(buffer[start - 1]);
            const std::size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
            if (lead >= 0xC0 && length - (start - 1) < need)
                length = start - 1;
        }
    }
    return std::string(buffer, length);
}

// A statement's failure reads "<the database's words> (<the statement>)": the
// words alone, for the user; the statement is in the log.
std::string WithoutStatement(std::string description) {
    for (std::size_t at = description.find(" ("); at != std::string::npos; at = description.find(" (", at + 1)) {
        std::size_t word = at + 2;   // the statement's first word, in capitals
        while (word < description.size() && description[word] >= 'A' && description[word] <= 'Z')
            ++word;
        if (word > at + 3 && word < description.size() && description[word] == ' ' && description.back() == ')') {
            description.erase(at);
            break;
        }
    }
    return description;
}

void ShowErrorMessage(const std::string& text) {
    MessageBox(nullptr, text, kCaption, MB_OK);
}

// Another program holding the file, a full or failing disk, a damaged file or a
// value too large are no faults to show records of: the user is told in words what
// happened and what was kept (the details are in the log), in one box.
bool ShowWordedMessage(const std::vector<ErrorRecord>& records) {
    const auto worded = std::find_if(records.begin(), records.end(), [](const ErrorRecord& record) {
        const char* text = GetWordedFailureText(record.hr);
        return text != nullptr && record.description == text;
    });
    if (worded == records.end())
        return false;
    AfxMessageBox(worded->description, MB_OK | (worded->hr == DB_E_RESOURCELOCKED ? MB_ICONEXCLAMATION : MB_ICONERROR));
    return true;
}

}  // namespace

namespace {

// The boxes of one failure's records: one worded box, or one box per record.
void ShowRecords(const std::vector<ErrorRecord>& records) {
    if (ShowWordedMessage(records))
        return;
    for (const ErrorRecord& record : records)
        ShowErrorMessage(FormatOLEDBErrorRecord(record.source, record.description, record.helpFile,
                                                record.helpContext, record.guid));
}

}  // namespace

std::string FormatOLEDBErrorRecord(const std::string& source, const std::string& description,
                                   const std::string& helpFile, DWORD helpContext, const GUID& guid) {
    return FormatMessageText("Source:\"%s\"\nDescription:\"%s\"\nHelp File:\"%s\"\nHelp Context:%4d\nGUID:%s\n",
                             source.c_str(), description.c_str(), helpFile.c_str(),
                             static_cast<int>(helpContext), GuidToString(guid).c_str());
}

void DisplayOLEDBErrorRecords(HRESULT /*hrErr*/) {
    std::vector<ErrorRecord> records;
    if (GetErrorInfo(records) != S_OK) {
        if (t_gathered != nullptr &&
            t_gathered->Gather({ErrorRecord{E_FAIL, {}, "the database gave no reason", {}, 0, {}}}))
            return;
        // The fixed code, not the caller's: there is nothing to say about that one.
        ShowErrorMessage(FormatMessageText("No OLE DB Error Information found: hr = 0x%x\n",
                                           static_cast<unsigned>(E_FAIL)));
        return;
    }
    if (t_gathered != nullptr && t_gathered->Gather(records))
        return;
    ShowRecords(records);
}

bool GatheringErrors() { return t_gathered != nullptr; }

CGatheredErrors::CGatheredErrors(bool everything) : m_everything(everything), m_previous(t_gathered) {
    t_gathered = this;
}

CGatheredErrors::~CGatheredErrors() {
    Stop();
}

void CGatheredErrors::Stop() {
    if (std::exchange(m_gathering, false))
        t_gathered = m_previous;
}

bool CGatheredErrors::Gather(const std::vector<ErrorRecord>& records) {
    for (const ErrorRecord& record : records) {
        const bool ofTheFile = record.hr != DB_E_DATAOVERFLOW && GetWordedFailureText(record.hr) != nullptr;
        if (ofTheFile && !m_everything)
            return false;
    }
    // One display is one refused write: its first record's reason counts it.
    if (!records.empty()) {
        const std::string reason = WithoutStatement(records.front().description);
        const auto held = std::find_if(m_reasons.begin(), m_reasons.end(),
                                       [&reason](const auto& known) { return known.first == reason; });
        if (held != m_reasons.end())
            ++held->second;
        else
            m_reasons.emplace_back(reason, 1);
    }
    for (const ErrorRecord& record : records) {
        std::fprintf(stderr, "%s: %s\n", record.source.c_str(), record.description.c_str());
        const std::string reason = WithoutStatement(record.description);
        if (m_first.empty()) {
            m_first = reason;
            m_firstRecords = records;
        }
        if (std::find(m_codes.begin(), m_codes.end(), record.hr) == m_codes.end())
            m_codes.push_back(record.hr);
        if (reason != m_first || m_kinds == 0)
            m_kinds = reason != m_first ? 2 : 1;
    }
    return true;
}

bool CGatheredErrors::Has(HRESULT hr) const {
    return std::find(m_codes.begin(), m_codes.end(), hr) != m_codes.end();
}

std::string CGatheredErrors::FirstReason() const {
    return m_first;
}

void CGatheredErrors::ShowFirst() const {
    if (!m_firstRecords.empty())
        ShowRecords(m_firstRecords);
}

void ShowOLEDBException(const COLEDBException& e) {
    std::vector<ErrorRecord> records;
    if (GetErrorInfo(records) == S_OK) {
        if (ShowWordedMessage(records))
            return;
        SetErrorRecords(std::move(records));
    }
    CErrorsDialog dlg(nullptr);
    dlg.Init(e.m_pUnknown, e.m_iid);
    dlg.DoModal();
}

void ShowCaughtException() {
    try {
        throw;
    } catch (const COLEDBException& e) {
        ShowOLEDBException(e);
    } catch (const std::exception&) {
        // The operation has failed and says so through its result; nothing to show.
    }
}
