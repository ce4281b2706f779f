// CMidiControlDialog ("MIDI Options"): the modeless dialog in which the user picks
// the MIDI device, the instrument and the way the reading controls the sound. Every
// change is applied at once through IEncoderSession::UpdateMidiSettings, which tells
// the encoder device to reopen MIDI with the new settings; closing it in any way
// applies once more. It deletes itself when its window closes.
#pragma once

#include "platform/ui/Dialog.h"

class IEncoderSession;
class QComboBox;

class CMidiControlDialog : public CDialog {
    Q_OBJECT
public:
    static constexpr UINT IDD = 1021;
    static constexpr int IDC_PATCH = 3047;
    static constexpr int IDC_NOTES = 3048;
    static constexpr int IDC_PITCH_BEND = 3049;
    static constexpr int IDC_CENTER_NOTE = 3050;
    static constexpr int IDC_DEVICE = 3051;

    CMidiControlDialog(IEncoderSession& model, QWidget* parent = nullptr);
    ~CMidiControlDialog() override;

    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void Apply();

    int m_nFreqCtrl = -1;
    int m_nNumDevices = 0;
    int m_nDevice = 0;
    int m_nPatch = 0;
    int m_nNote = 64;
    int m_nVelocityOn = 127;
    int m_nVelocityOff = 127;
    int m_nCenterNote = 64;

private:
    IEncoderSession& m_model;
    QComboBox* m_pDeviceList;
    QComboBox* m_pPatchList;
    QComboBox* m_pCenterNoteList;
    bool m_bUsable = false;
};

// The "MIDI Options" dialog: brings the open one to the front, else opens a new
// one over `parent`, kept above the other windows. What the trace-sound page's
// "MIDI Options..." button and the frame's MIDI options command call.
CMidiControlDialog* OpenMidiOptionsDialog(IEncoderSession& model, QWidget* parent);
