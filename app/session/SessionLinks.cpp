/*
 * Connects the session model's link functions to the other layers: each dialog function builds its
 * dialog on the stack and runs it modally, and the two MIDI functions ask the MIDI output
 * channel's single instance.
 */
#include "app/session/SessionLinks.h"

#include "app/device/MidiOutputChannel.h"
#include "app/device/OstrandErrorDialog.h"
#include "app/items/FilterBar.h"
#include "app/session/SessionModel.h"
#include "app/session/SessionSaveDialog.h"

std::string RunOstrandErrorDialog(const std::string& message) { return COstrandErrorDialog::Run(message); }

int RunSessionSaveDialog(CSessionModel& model, CTestSession& session) {
    CSessionSaveDialog dialog(model, session);
    return dialog.DoModal();
}

bool RunFilterSelectDialog(CSessionModel& model) {
    CFilterSelectDialog dialog(model);
    return dialog.DoModal() == IDOK;
}

int GetDefaultMidiDevice() { return static_cast<int>(MidiOutputChannel::GetInstance()->GetDefaultDevice()); }

bool HasMidiOutputDevice() { return MidiOutputChannel::GetInstance()->GetNumDevices() > 0; }
