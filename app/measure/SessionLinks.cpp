/*
 * Connects the session model's link points to the rest of the program: a process-wide encoder
 * device pointer, forwarders to the error, viewer and print dialogs and to the MIDI output
 * channel, and a main-window adapter that reaches the frame through the application object.
 */
#include "app/measure/SessionLinks.h"

#include "app/device/MidiOutputChannel.h"
#include "app/device/OstrandErrorDialog.h"
#include "app/measure/SessionPrintDialog.h"
#include "app/measure/SessionViewer.h"
#include "app/shell/MainFrame.h"
#include "app/shell/TovricApp.h"

namespace {
IEncoderDevice* g_encoderDevice = nullptr;
}

IEncoderDevice* GetEncoderDevice() { return g_encoderDevice; }

void SetEncoderDevice(IEncoderDevice* device) { g_encoderDevice = device; }

// An empty failure text, as for an encoder that was not found at all, falls back to `notDetected`.
std::string EncoderNotDetectedText(const IEncoderDevice& device, const std::string& notDetected) {
    std::string text = device.GetOpenFailureText();
    return text.empty() ? notDetected : text;
}

std::string RunOstrandErrorDialog(const std::string& message) { return COstrandErrorDialog::Run(message); }

bool RunFilterSelectDialog(CSessionModel& /*model*/) { return false; }

CSessionViewerModel* OpenSessionViewerDocument(CSessionModel& model) {
    CSessionViewerFrame* frame = CSessionViewerFrame::Open(model);
    // Null when no viewer window was opened, so callers must check.
    return frame ? frame->GetViewerModel() : nullptr;
}

void RunSessionPrintOptionsDialog(CSessionViewerModel& viewer, QWidget* parent) {
    CSessionPrintOptionsDialog dialog(viewer, parent);
    dialog.DoModal();
}

int GetDefaultMidiDevice() { return static_cast<int>(MidiOutputChannel::GetInstance()->GetDefaultDevice()); }

bool HasMidiOutputDevice() { return MidiOutputChannel::GetInstance()->GetNumDevices() > 0; }

namespace {
// Null when there is no application object or it has no main frame; SetTitle and BringToForeground
// then do nothing.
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
