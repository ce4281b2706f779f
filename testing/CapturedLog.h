// What the program writes to its log (Qt's message output) while a CapturedLog
// lives: every message, one a line, as "category: text". The messages still reach
// the output installed before; that one is put back when the CapturedLog goes.
// One at a time.
#pragma once

#include <QtGlobal>

#include <string>

namespace tovtest {

class CapturedLog {
public:
    CapturedLog();
    ~CapturedLog();
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    std::string Text() const;

private:
    QtMessageHandler m_previous = nullptr;
};

}  // namespace tovtest
