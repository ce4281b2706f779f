// CZRTWorkerThread5<T>: a thread that runs its object's steps. OnStart runs first
// on the new thread; when it succeeds, OnRun runs every period (10 ms unless
// changed) until Stop is asked for, or exactly once when started with run-once;
// then OnStop. The finished flag is set last, whatever happened.
//
// Contract:
//  - Start answers false when a thread is already running or cannot be made.
//  - Stop asks the thread to end, wakes it from its period wait and waits up to
//    the given milliseconds for it to finish; true when it did. A thread still
//    running is never abandoned: it is waited for when the object is destroyed.
//  - The derived class must call Stop (or WaitFinished) in its own destructor:
//    the steps are its virtual functions, which are gone by the time this base
//    is destroyed.
//  - An exception leaving a step ends the thread (OnStop still runs when OnStart
//    had succeeded); it never reaches the process.
#pragma once

#include "platform/com/Unknown.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

template <class T>
class CZRTRunnable {
public:
    virtual void OnRun() = 0;
    virtual bool OnStart() = 0;
    virtual void OnStop() = 0;
    virtual ~CZRTRunnable() = default;
};

template <class T>
class CZRTWorkerThread5 : public CZRTRunnable<T> {
public:
    CZRTWorkerThread5() = default;
    ~CZRTWorkerThread5() override {
        if (m_hThread.joinable()) {
            RequestStop();
            m_hThread.join();
        }
    }
    CZRTWorkerThread5(const CZRTWorkerThread5&) = delete;
    CZRTWorkerThread5& operator=(const CZRTWorkerThread5&) = delete;

    bool Start(bool runOnce = false) {
        if (m_hThread.joinable()) {
            if (!m_bFinished)
                return false;
            m_hThread.join();
        }
        m_bRunOnce = runOnce;
        m_bStop = false;
        m_bFinished = false;
        try {
            m_hThread = std::thread([this] { Main(); });
        } catch (const std::system_error&) {
            m_bFinished = true;
            return false;
        }
        m_dwThreadId = m_hThread.get_id();
        return true;
    }

    bool Stop(DWORD milliseconds) {
        RequestStop();
        return WaitFinished(milliseconds);
    }

    // Waits up to the milliseconds for the thread to finish, then joins it.
    bool WaitFinished(DWORD milliseconds) {
        if (!m_hThread.joinable())
            return true;
        std::unique_lock lock(m_Lock);
        if (!m_Wake.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_bFinished.load(); }))
            return false;
        lock.unlock();
        m_hThread.join();
        return true;
    }

    bool IsFinished() const { return m_bFinished; }
    bool IsStopRequested() const { return m_bStop; }

    DWORD m_dwPeriod = 10;   // milliseconds between two OnRun

protected:
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bRunOnce{false};
    std::atomic<bool> m_bFinished{true};
    std::thread m_hThread;
    std::thread::id m_dwThreadId;

private:
    void RequestStop() {
        {
            std::lock_guard lock(m_Lock);
            m_bStop = true;
        }
        m_Wake.notify_all();
    }

    void Main() {
        bool started = false;
        try {
            started = this->OnStart();
            while (started && !m_bStop) {
                this->OnRun();
                if (m_bRunOnce)
                    break;
                std::unique_lock lock(m_Lock);
                m_Wake.wait_for(lock, std::chrono::milliseconds(m_dwPeriod), [this] { return m_bStop.load(); });
            }
        } catch (...) {
        }
        if (started) {
            try {
                this->OnStop();
            } catch (...) {
            }
        }
        {
            std::lock_guard lock(m_Lock);
            m_bFinished = true;
        }
        m_Wake.notify_all();
    }

    std::mutex m_Lock;
    std::condition_variable m_Wake;
};
