// Timing a session save from the user's OK to the end of its commit. The clock
// starts when the save dialog, closed by the click on OK, is gone (its object
// destroyed), and stops when the session model announces the stored session,
// which it does right after the commit. Opening, filling and closing the dialog
// are not timed, nor what the views do with the news.
//
// Use: make the clock on the model; in the dialog's answer, Arm it with the
// dialog just before clicking OK; after SaveSession, Ms() is the time, or below 0
// when the save did not get that far.
#pragma once

#include "app/session/SessionCommands.h"
#include "app/session/SessionModel.h"
#include "platform/mvc/MvcDefObserver.h"

#include <QObject>
#include <QWidget>

#include <chrono>

namespace bench {

class SaveClock : public MvcDefObserver {
public:
    explicit SaveClock(CSessionModel& model) { model.AttachObserver(this); }

    void Arm(QWidget* dialog) {
        m_started = false;
        m_ms = -1;
        QObject::connect(dialog, &QObject::destroyed, [this] {
            m_start = std::chrono::steady_clock::now();
            m_started = true;
        });
    }

    double Ms() const { return m_ms; }

    void OnModelNotify(MvcModel* /*model*/, MvcCommand* cmd) override {
        if (!cmd || cmd->GetMessageId() != CAddSessionCmd::kMessageId || !m_started)
            return;
        m_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_start).count();
        m_started = false;
    }

private:
    std::chrono::steady_clock::time_point m_start;
    bool m_started = false;
    double m_ms = -1;
};

}  // namespace bench
