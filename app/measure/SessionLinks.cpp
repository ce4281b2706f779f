#include "app/measure/SessionLinks.h"

#include "app/measure/SessionViewer.h"
#include "app/shell/MainFrame.h"
#include "app/shell/TovricApp.h"
#include "platform/ui/Prompter.h"

namespace {
IEncoderDevice* g_encoderDevice = nullptr;
}

IEncoderDevice* GetEncoderDevice() { return g_encoderDevice; }

void SetEncoderDevice(IEncoderDevice* device) { g_encoderDevice = device; }

std::string RunOstrandErrorDialog(const std::string& message) {
    const std::string hint =
        "This may be due to the power being off, the batteries being low, or a poor fiber optic "
        "connection.  Check your hardware, then select \"Retry\".";
    return MessageBox(nullptr, message + "\n\n" + hint, "Ostrand Error", MB_RETRYCANCEL | MB_ICONERROR) == IDRETRY
               ? "Retry"
               : std::string();
}

bool RunFilterSelectDialog(CSessionModel& /*model*/) { return false; }

CSessionViewerModel* OpenSessionViewerDocument(CSessionModel& model) {
    CSessionViewerFrame* frame = CSessionViewerFrame::Open(model);
    return frame ? frame->GetViewerModel() : nullptr;
}

void RunSessionPrintOptionsDialog(CSessionViewerModel& /*viewer*/, QWidget* /*parent*/) {}

int GetDefaultMidiDevice() { return 0; }

namespace {
CMainFrame* MainFrame() { return GetTovricApp() ? GetTovricApp()->GetMainFrame() : nullptr; }
}  // namespace

void CAppMainWindow::SetTitle(const std::string& title) {
    if (CMainFrame* frame = MainFrame())
        frame->setWindowTitle(QString::fromStdString(title));
}

void CAppMainWindow::BringToForeground() {
    if (CMainFrame* frame = MainFrame()) {
        frame->raise();
        frame->activateWindow();
    }
}
