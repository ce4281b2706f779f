// The monitor's window in a test's own folders, on a fake I/O bus (so that no
// test touches the machine's ports; FM chips are placed on it where a test needs
// them) and with the encoder on a pseudo-terminal mapped as a COM port.
#pragma once

#include "monitor/OstwatchIds.h"
#include "monitor/OstwatchWnd.h"
#include "platform/serial/IoPorts.h"
#include "platform/ui/ControlId.h"
#include "serial_encoder/tests/FakeFmChip.h"
#include "testing/TestEnvironment.h"
#include "testing/Waits.h"

#include <QAction>
#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>

namespace monitortest {

class MonitorTest : public tovtest::TovricTest {
protected:
    void SetUp() override {
        TovricTest::SetUp();
        ::unsetenv("BLASTER");
        m_ports = std::make_unique<ScopedIoPorts>(m_chips);
        MakeWindow();
    }
    void TearDown() override {
        m_wnd.reset();
        m_ports.reset();
        TovricTest::TearDown();
    }

    void MakeWindow(ostwatch::PollCalls calls = {}) {
        m_wnd.reset();
        m_wnd = std::make_unique<ostwatch::COstwatchWnd>(std::move(calls));
        ASSERT_TRUE(m_wnd->Create());
    }

    ostwatch::COstwatchWnd& Wnd() { return *m_wnd; }
    std::string Field(int id) const { return GetDlgItemText(m_wnd.get(), id); }
    bool Checked(UINT id) const { return m_wnd->FindAction(id)->isChecked(); }
    bool Enabled(UINT id) const { return m_wnd->FindAction(id)->isEnabled(); }
    std::string MenuText(UINT id) const { return m_wnd->FindAction(id)->text().toStdString(); }

    CFakeFmChip m_chips;
    std::unique_ptr<ScopedIoPorts> m_ports;
    std::unique_ptr<ostwatch::COstwatchWnd> m_wnd;
};

}  // namespace monitortest
