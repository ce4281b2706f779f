#include "store/sound/OleDbWave.h"

#include "platform/base/Result.h"
#include "platform/data/Command.h"
#include "platform/data/DataSource.h"
#include "platform/data/ErrorInfo.h"
#include "platform/data/Session.h"
#include "platform/media/AudioAbstract.h"
#include "platform/media/Player.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/WindowMessages.h"
#include "store/core/ISSHelper.h"
#include "store/core/OleDbErrors.h"
#include "store/core/ZLibBlock.h"
#include "widgets/ErrorUI.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <limits>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The posted message that tells the user-interface thread a worker left a report.
constexpr UINT kSoundReportMessage = WM_USER + 0x106;
constexpr std::uint32_t kCancelWaitMs = 5000;
constexpr std::uint32_t kCancelPollMs = 1;
constexpr ULONG kChunk = 4096;

const char* const kSelectSound = "SELECT UncompressedSize, AudioBlob FROM tblPoints WHERE PID = ?;";
const char* const kUpdateSound = "UPDATE tblPoints SET UncompressedSize = ?, AudioBlob = ? WHERE PID = ?;";

HRESULT FromErrno(int err) { return HRESULT_FROM_WIN32(Win32ErrorFromErrno(err)); }

// The whole file. E_FAIL for an empty name, a missing path, anything that is not
// a regular file (a folder, a device) and an empty file; the system's error when
// it cannot be opened or read; E_OUTOFMEMORY when it cannot be held (a sound's
// size must fit UncompressedSize, a 32-bit integer).
HRESULT ReadWaveFile(const std::string& fileName, std::vector<std::uint8_t>& bytes) {
    if (fileName.empty())
        return E_FAIL;
    struct stat st {};
    if (stat(fileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0)
        return E_FAIL;
    constexpr off_t kLargest = std::numeric_limits<std::int32_t>::max();
    if (st.st_size > kLargest)
        return E_OUTOFMEMORY;

    const int fd = open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return FromErrno(errno);
    HRESULT hr = S_OK;
    try {
        bytes.clear();
        bytes.resize(static_cast<std::size_t>(st.st_size));
        std::size_t have = 0;
        // The file may change under us: read to its end, whatever its size now.
        for (;;) {
            if (have == bytes.size()) {
                if (bytes.size() >= static_cast<std::size_t>(kLargest)) {
                    hr = E_OUTOFMEMORY;
                    break;
                }
                bytes.resize(std::min<std::size_t>(bytes.size() * 2, static_cast<std::size_t>(kLargest)));
            }
            const ssize_t n = read(fd, bytes.data() + have, bytes.size() - have);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                hr = FromErrno(errno);
                break;
            }
            if (n == 0)
                break;
            have += static_cast<std::size_t>(n);
        }
        bytes.resize(have);
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    }
    close(fd);
    if (SUCCEEDED(hr) && bytes.empty())
        hr = E_FAIL;
    if (FAILED(hr))
        bytes.clear();
    return hr;
}

// Writes the two sound columns of the point's row, in the one statement that
// finds the row: a point another program deleted takes no sound. Failures are
// shown with the OLE DB error records, but for a point without a row, which fails
// with DB_E_NOTFOUND for the caller to tell in its own words.
HRESULT WriteSoundColumns(const CDataSource& dataSource, long pid, std::int64_t uncompressedSize,
                          ISequentialStream& blob, std::size_t blobLength) {
    CSession session;
    CCommand command;
    DBROWCOUNT rows = 0;
    HRESULT hr = session.Open(dataSource);
    if (SUCCEEDED(hr))
        hr = command.Create(session);
    if (SUCCEEDED(hr))
        hr = command.SetText(kUpdateSound);
    if (SUCCEEDED(hr))
        hr = command.BindInt64(1, uncompressedSize);
    if (SUCCEEDED(hr))
        hr = command.BindStream(2, blob, blobLength);
    if (SUCCEEDED(hr))
        hr = command.BindInt64(3, pid);
    if (SUCCEEDED(hr))
        hr = command.Execute(&rows);
    if (SUCCEEDED(hr) && rows == 0)
        hr = ReportDataError(DB_E_NOTFOUND, IID_IRowsetChange,
                             "There is no point " + std::to_string(pid) + " in tblPoints.");
    if (FAILED(hr) && hr != DB_E_NOTFOUND)
        DisplayOLEDBErrorRecords(hr);
    return hr;
}

}  // namespace

// One sound handed to the worker: its own copy of the sound, a stop flag that
// only this sound obeys, and whether it is still to be played or playing.
struct COleDbWave::Playback {
    std::vector<std::uint8_t> sound;
    std::atomic<bool> stop{false};
    std::atomic<bool> running{true};
};

COleDbWave* COleDbWave::Instance() {
    static COleDbWave instance;
    return &instance;
}

COleDbWave::COleDbWave() {
    if (FAILED(m_hCancelSndEvent.Create("CancelSndEvent")) ||
        FAILED(m_hSndCancelledEvent.Create("SndCancelledEvent")))
        AfxMessageBox("Could not create event handle.", MB_OK | MB_ICONERROR);
    m_pReceiver = std::make_unique<CMessageReceiver>([this](UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message == kSoundReportMessage)
            ShowReports();
        return 0;
    });
    if (QCoreApplication* app = QCoreApplication::instance())
        m_pReceiver->moveToThread(app->thread());
}

COleDbWave::~COleDbWave() {
    CancelSound();
    EndWorker();
    // Reports not shown by now are dropped with the receiver.
    m_pReceiver.reset();
}

HRESULT COleDbWave::SaveToOleDB(const CDataSource& dataSource, long pid, const std::string& fileName) {
    std::vector<std::uint8_t> file;
    HRESULT hr = ReadWaveFile(fileName, file);
    if (FAILED(hr))
        return hr;
    m_pData = std::move(file);
    m_nSize = static_cast<std::uint32_t>(m_pData.size());

    // The block is stored whether or not it came out smaller than the file, and
    // the size kept beside it is always the file's own.
    std::vector<std::uint8_t> block;
    hr = ZLibCompressBlock(m_pData.data(), m_nSize, block);
    if (FAILED(hr)) {
        AfxMessageBox("Data compression failed.", MB_OK);
        return hr;
    }
    CISSHelper helper;
    hr = helper.Write(block.data(), static_cast<ULONG>(block.size()), nullptr);
    if (FAILED(hr)) {
        DisplayOLEDBErrorRecords(hr);
        return hr;
    }
    hr = WriteSoundColumns(dataSource, pid, m_nSize, helper, block.size());
    if (FAILED(hr))
        return hr;
    AfxMessageBox("Wave file successfully saved in database.", MB_OK | MB_ICONINFORMATION);
    return hr;
}

HRESULT COleDbWave::DeleteSound(const CDataSource& dataSource, long pid) {
    CISSHelper helper;
    const std::uint8_t zero = 0;
    HRESULT hr = helper.Write(&zero, 1, nullptr);
    if (FAILED(hr)) {
        DisplayOLEDBErrorRecords(hr);
        return hr;
    }
    hr = WriteSoundColumns(dataSource, pid, 0, helper, 0);
    if (FAILED(hr))
        return hr;
    AfxMessageBox("Wave file successfully deleted from database.", MB_OK);
    return hr;
}

HRESULT COleDbWave::LoadFromOleDB(const CDataSource& dataSource, long pid) {
    m_bLoaded = false;
    CSession session;
    CCommand command;
    HRESULT hr = session.Open(dataSource);
    if (SUCCEEDED(hr))
        hr = command.Open(session, kSelectSound, {CDBValue::Integer(pid)});
    if (SUCCEEDED(hr))
        hr = command.MoveNext();
    if (FAILED(hr)) {
        DisplayOLEDBErrorRecords(hr);
        return hr;
    }
    const HRESULT moved = hr;  // S_OK on the row, DB_S_ENDOFROWSET without one
    if (moved != S_OK)
        return moved;

    std::int64_t size = 0;
    std::unique_ptr<ISequentialStream> stream;
    DBLENGTH blobLength = 0;
    if (command.GetInt64(1, size) != DBSTATUS_S_OK || size == 0 ||
        command.GetStream(2, stream, &blobLength) != DBSTATUS_S_OK)
        return moved;

    CISSHelper helper;
    std::uint8_t chunk[kChunk];
    for (;;) {
        ULONG got = 0;
        hr = stream->Read(chunk, kChunk, &got);
        if (SUCCEEDED(hr) && got > 0)
            hr = helper.Write(chunk, got, nullptr);
        if (FAILED(hr)) {
            DisplayOLEDBErrorRecords(hr);
            return hr;
        }
        if (got < kChunk)
            break;
    }

    // A size that this block cannot expand to (or that does not fit the column's
    // 32 bits) marks a damaged row: refuse it before allocating anything.
    const std::size_t compressed = std::min<std::size_t>(blobLength, helper.Length());
    std::vector<std::uint8_t> sound;
    if (size > std::numeric_limits<std::int32_t>::max() || !IsPlausibleUncompressedSize(size, compressed)) {
        AfxMessageBox("Sound decompression failed.", MB_OK);
        return E_FAIL;
    }
    try {
        sound.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    if (ZLibUncompress(helper.Data(), static_cast<DWORD>(compressed), sound.data(), static_cast<DWORD>(size)) < 0) {
        AfxMessageBox("Sound decompression failed.", MB_OK);
        return E_FAIL;
    }
    m_pData = std::move(sound);
    m_nSize = static_cast<std::uint32_t>(size);
    m_bLoaded = true;
    return 0;
}

bool COleDbWave::PlaySoundA(const CDataSource& dataSource, long pid, bool showError) {
    // One sound at a time: the last one has stopped and let go of its device
    // before the next is handed over, even when another program's player said
    // first that it had stopped.
    CancelSound();
    WaitForWorker();

    const HRESULT hr = LoadFromOleDB(dataSource, pid);
    if (hr != 0) {
        if (showError)
            AfxMessageBox("Unable to retrieve audio data from database. It may be necessary to reload the audio "
                          "file for this point.",
                          MB_OK | MB_ICONERROR);
        return false;
    }
    if (!m_bLoaded)
        return false;

    try {
        auto playback = std::make_shared<Playback>();
        try {
            playback->sound.assign(m_pData.begin(), m_pData.begin() + std::min<std::size_t>(m_nSize, m_pData.size()));
        } catch (const std::bad_alloc&) {
            ErrorUI(E_OUTOFMEMORY, "CreateFileMapping failed.");
            return false;
        }
        m_hCancelSndEvent.Reset();
        m_hSndCancelledEvent.Reset();
        StartPlayback(std::move(playback));
        return true;
    } catch (...) {
        AfxMessageBox("TOVBASE: COleDbWave::PlaySound catch", MB_OK);
        return false;
    }
}

bool COleDbWave::CancelSound() {
    if (!m_pPlayback || !m_pPlayback->running.load(std::memory_order_acquire))
        return true;
    // This process's own worker stops on its flag even when another program
    // resets the shared event before the worker sees it.
    m_pPlayback->stop.store(true, std::memory_order_release);
    m_hSndCancelledEvent.Reset();
    m_hCancelSndEvent.Set();
    // A worker that ends on its own meanwhile never sets the cancelled event:
    // watch for its end too instead of waiting out the time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCancelWaitMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (m_hSndCancelledEvent.Wait(kCancelPollMs) || !m_pPlayback->running.load(std::memory_order_acquire))
            return true;
    }
    return false;
}

void COleDbWave::StartPlayback(std::shared_ptr<Playback> playback) {
    {
        std::lock_guard<std::mutex> lock(m_workMutex);
        // A sound the worker has not taken yet is replaced, never played.
        if (m_pNext)
            m_pNext->running.store(false, std::memory_order_release);
        m_pNext = playback;
        if (!m_pThread.joinable())
            m_pThread = std::thread(&COleDbWave::WorkerLoop, this);
    }
    m_pPlayback = std::move(playback);
    m_workReady.notify_one();
}

void COleDbWave::WorkerLoop() {
    for (;;) {
        std::shared_ptr<Playback> playback;
        {
            std::unique_lock<std::mutex> lock(m_workMutex);
            m_workReady.wait(lock, [this] { return m_bEndWorker || m_pNext != nullptr; });
            if (m_bEndWorker)
                return;
            playback = std::move(m_pNext);
        }
        if (playback->stop.load(std::memory_order_acquire))
            playback->running.store(false, std::memory_order_release);   // cancelled before it began
        else
            SoundThreadProc(this, std::move(playback));
        {
            std::lock_guard<std::mutex> lock(m_workMutex);
        }
        m_workDone.notify_all();
    }
}

void COleDbWave::WaitForWorker() {
    if (!m_pPlayback)
        return;
    std::unique_lock<std::mutex> lock(m_workMutex);
    m_workDone.wait(lock, [this] { return !m_pPlayback->running.load(std::memory_order_acquire); });
}

void COleDbWave::EndWorker() {
    {
        std::lock_guard<std::mutex> lock(m_workMutex);
        m_bEndWorker = true;
        if (m_pPlayback)
            m_pPlayback->stop.store(true, std::memory_order_release);
    }
    m_workReady.notify_one();
    if (m_pThread.joinable())
        m_pThread.join();
}

void COleDbWave::SoundThreadProc(COleDbWave* owner, std::shared_ptr<Playback> playback) {
    try {
        CInputMemoryStream stream(playback->sound.data(), playback->sound.size());
        std::unique_ptr<AudioAbstract> audio = OpenFormat(stream);
        // A sound the decoder cannot read plays nothing and tells nobody.
        if (audio->IsUsable()) {
            WinPlayer player(*audio);
            const HRESULT hr = player.Play(owner->m_hCancelSndEvent, owner->m_hSndCancelledEvent, &playback->stop);
            if (FAILED(hr)) {
                std::string why = player.GetErrorText();
                if (why.empty())
                    why = GetResultName(hr);
                owner->Report("Could not play the sound.\n[" + why + "]", MB_OK | MB_ICONERROR);
            }
        }
    } catch (...) {
        owner->Report("TOVBASE: SoundThreadProc catch", MB_OK);
    }
    playback->running.store(false, std::memory_order_release);
}

void COleDbWave::Report(std::string text, UINT type) {
    {
        std::lock_guard<std::mutex> lock(m_reportMutex);
        m_reports.push_back({std::move(text), type});
    }
    PostMessage(m_pReceiver.get(), kSoundReportMessage);
}

void COleDbWave::ShowReports() {
    std::vector<SoundReport> reports;
    {
        std::lock_guard<std::mutex> lock(m_reportMutex);
        reports.swap(m_reports);
    }
    for (const SoundReport& report : reports)
        AfxMessageBox(report.text, report.type);
}
