// COleDbWave: the point-sound player, one per process (Instance()). Every anatomy
// point may carry a sound: the whole wave file, zlib-compressed, in AudioBlob of
// its tblPoints row, with its size before compression in UncompressedSize (0: the
// point has no sound). The player stores a file as a point's sound, deletes it,
// loads it into m_pData and plays it on a worker thread, one sound at a time.
//
// Playing: PlaySoundA cancels a sound that is still playing, loads the point's
// sound and hands the player's one worker thread its own copy of it; the worker
// decodes the copy (AudioAbstract), plays it on the wave output device (WinPlayer)
// and waits for the next one. A sound that is cancelled stops within a
// millisecond or so (the device's write is cut short), and the worker, which is
// always there, starts the next one without a thread to create; it lets go of
// one sound's device before it opens the next. The worker never shows anything: a
// failure it meets (no sound device, say) is reported to the thread that made
// the player, which shows it when it next handles its events.
//
// Cancelling: two per-user named events, "CancelSndEvent" (set to ask the playing
// sound to stop) and "SndCancelledEvent" (set by the player that stopped), shared
// by every process of the user, so cancelling in one program also stops a sound
// that another program of the user is playing at that moment. CancelSound returns
// at once when this process plays nothing.
//
// Results: the operations return their result codes (negative: failure) and show
// their messages themselves; none throws. The public operations belong to the
// thread that made the player (the user-interface thread).
#pragma once

#include "platform/base/Types.h"
#include "platform/media/NamedEvent.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CDataSource;
class CMessageReceiver;

class COleDbWave {
public:
    // The player, made on the first call (on the user-interface thread) and
    // destroyed at the end of the process.
    static COleDbWave* Instance();
    virtual ~COleDbWave();
    COleDbWave(const COleDbWave&) = delete;
    COleDbWave& operator=(const COleDbWave&) = delete;

    // Stores the wave file as the sound of point `pid`. E_FAIL without a message
    // for an empty name, a missing file, something that is no file, or an empty
    // file; a file that cannot be read gives its error code, also without a
    // message. Compression and database failures are shown and returned; success
    // shows "Wave file successfully saved in database.". A point without a row
    // (another program deleted it) fails with DB_E_NOTFOUND, nothing written and
    // nothing shown: the caller says so in its own words.
    HRESULT SaveToOleDB(const CDataSource& dataSource, long pid, const std::string& fileName);
    // Removes the sound of point `pid` (UncompressedSize 0, an empty AudioBlob);
    // success shows "Wave file successfully deleted from database.". A point
    // without a row fails as in SaveToOleDB.
    HRESULT DeleteSound(const CDataSource& dataSource, long pid);
    // Loads the sound of point `pid` into m_pData: 0 with m_bLoaded set when it
    // has one; 0 with m_bLoaded clear when it has none; DB_S_ENDOFROWSET with
    // m_bLoaded clear when there is no such point; a failure (shown) otherwise.
    HRESULT LoadFromOleDB(const CDataSource& dataSource, long pid);
    // Starts playing the sound of point `pid`: true when it has started. A point
    // without a sound gives false silently; a failed load gives false, with the
    // message "Unable to retrieve audio data from database. ..." when showError.
    bool PlaySoundA(const CDataSource& dataSource, long pid, bool showError);
    bool PlaySound(const CDataSource& dataSource, long pid, bool showError) {
        return PlaySoundA(dataSource, pid, showError);
    }
    // Stops the sound this process plays: true when none plays any more, false
    // when it did not stop within 5 seconds.
    bool CancelSound();

    bool m_bLoaded = false;
    std::uint32_t m_nSize = 0;
    std::vector<std::uint8_t> m_pData;  // the last loaded or stored wave file

protected:
    COleDbWave();

private:
    struct Playback;

    static void SoundThreadProc(COleDbWave* owner, std::shared_ptr<Playback> playback);
    // The worker: plays each sound handed to it until it is told to end.
    void WorkerLoop();
    // Hands the worker a sound, starting the worker on the first one.
    void StartPlayback(std::shared_ptr<Playback> playback);
    // Ends the worker once the sound it plays is stopped.
    void EndWorker();
    // Waits until the last sound handed to the worker is played or stopped.
    void WaitForWorker();
    // From the worker: queue a message box for the user-interface thread to show.
    void Report(std::string text, UINT type);
    void ShowReports();

    std::thread m_pThread;                  // the worker
    std::shared_ptr<Playback> m_pPlayback;  // the last sound handed to the worker
    std::mutex m_workMutex;
    std::condition_variable m_workReady;
    std::condition_variable m_workDone;
    std::shared_ptr<Playback> m_pNext;      // a sound the worker has not taken yet
    bool m_bEndWorker = false;
    CNamedEvent m_hCancelSndEvent;
    CNamedEvent m_hSndCancelledEvent;

    std::unique_ptr<CMessageReceiver> m_pReceiver;  // lives on the user-interface thread
    std::mutex m_reportMutex;
    struct SoundReport {
        std::string text;
        UINT type;
    };
    std::vector<SoundReport> m_reports;
};
