// The session model's notification commands (see anatomy/NotifyCommands.h for
// how notifications travel). Payloads are not owned and valid only during the
// call; a pointer payload may be null ("none").
#pragma once

#include "anatomy/NotifyCommands.h"

#include <string>
#include <utility>

class CDosage;
class CPotency;
class CTestSession;

// Measuring started (1) or stopped (0).
class CAutoTraceCmd : public CNotifyCmd<0x2026> {
public:
    explicit CAutoTraceCmd(int on = 0) : m_bOn(on) {}
    int m_bOn;
};

// The new sensitivity.
class CSetSensitivityCmd : public CNotifyCmd<0x2027> {
public:
    explicit CSetSensitivityCmd(float sensitivity = 1.0f) : m_fSensitivity(sensitivity) {}
    float m_fSensitivity;
};

// "Trace: ON" or "Trace: OFF".
class CTraceStatusCmd : public CNotifyCmd<0x2029> {
public:
    explicit CTraceStatusCmd(std::string status = {}) : m_strStatus(std::move(status)) {}
    std::string m_strStatus;
};

// Voll calibration switched on (1) or off (0).
class CUpdateVollModeCmd : public CNotifyCmd<0x2030> {
public:
    explicit CUpdateVollModeCmd(int vollMode = 0) : m_bVollMode(vollMode) {}
    int m_bVollMode;
};

// Asks the active trace view to switch item testing on.
class CTurnOnItemTestCmd : public CNotifyCmd<0x2032> {};

class CSelectPotencyCmd : public CNotifyCmd<0x2050> {
public:
    explicit CSelectPotencyCmd(CPotency* potency = nullptr) : m_pPotency(potency) {}
    CPotency* m_pPotency;
};

class CSelectDosageCmd : public CNotifyCmd<0x2051> {
public:
    explicit CSelectDosageCmd(CDosage* dosage = nullptr) : m_pDosage(dosage) {}
    CDosage* m_pDosage;
};

// The potency list, or the dosage list, was changed on the preference pages.
class CUpdatePotencyCmd : public CNotifyCmd<0x2058> {};
class CUpdateDosageCmd : public CNotifyCmd<0x2059> {};

// A client was chosen for a viewer (0 = the main window).
class CSelectClientCmd : public CNotifyCmd<0x2060> {
public:
    CSelectClientCmd(int clientId = 0, int viewerId = 0) : m_nClientId(clientId), m_nViewerId(viewerId) {}
    int m_nClientId;
    int m_nViewerId;
};

// A client was added, from a viewer or the save dialog: every client list shows it.
class CAddClientCmd : public CNotifyCmd<0x2062> {
public:
    explicit CAddClientCmd(int clientId = 0) : m_nClientId(clientId) {}
    int m_nClientId;
};

class CDeleteClientCmd : public CNotifyCmd<0x2061> {
public:
    explicit CDeleteClientCmd(int clientId = 0) : m_nClientId(clientId) {}
    int m_nClientId;
};

// A session was chosen for a viewer.
class CSelectSessionCmd : public CNotifyCmd<0x2070> {
public:
    CSelectSessionCmd(int viewerId = 0, int sessionId = 0) : m_nViewerId(viewerId), m_nSessionId(sessionId) {}
    int m_nViewerId;
    int m_nSessionId;
};

class CDeleteSessionCmd : public CNotifyCmd<0x2071> {
public:
    explicit CDeleteSessionCmd(int sessionId = 0) : m_nSessionId(sessionId) {}
    int m_nSessionId;
};

// The session just saved.
class CAddSessionCmd : public CNotifyCmd<0x2073> {
public:
    explicit CAddSessionCmd(CTestSession* session = nullptr) : m_pSession(session) {}
    CTestSession* m_pSession;
};

// The session model is going, and the documents of the sessions' notes with it
// (CSessionModel::ShowSessionNotes): every notes window shows none from now on.
class CSessionNotesGoCmd : public CNotifyCmd<0x2074> {};

// The viewer commands: one switch of one viewer changed; each carries the new value
// and the viewer's identifier, and observers act only for their own viewer.
struct CViewerValue {
    int m_nValue = 0;
    int m_nViewerId = 0;
};

template <UINT Id>
class CViewerValueCmd : public CNotifyCmd<Id>, public CViewerValue {
public:
    CViewerValueCmd(int value = 0, int viewerId = 0) : CViewerValue{value, viewerId} {}
};

class CSetViewerSortIndexCmd : public CViewerValueCmd<0x2080> {
public:
    using CViewerValueCmd::CViewerValueCmd;
};
class CSetViewerSortOrderCmd : public CViewerValueCmd<0x2081> {
public:
    using CViewerValueCmd::CViewerValueCmd;
};
class CSetViewerRLSymmetryCmd : public CViewerValueCmd<0x2082> {
public:
    using CViewerValueCmd::CViewerValueCmd;
};
class CSetViewerShowArchiveCmd : public CViewerValueCmd<0x2083> {
public:
    using CViewerValueCmd::CViewerValueCmd;
};
class CSetViewerShowReferenceCmd : public CViewerValueCmd<0x2084> {
public:
    using CViewerValueCmd::CViewerValueCmd;
};

class CLoadViewerArchiveListCmd : public CNotifyCmd<0x2085> {};

// ItemFontName or ItemFontSize changed.
class CUpdateItemFontCmd : public CNotifyCmd<0x2111> {};

class CUpdateFiltersCmd : public CNotifyCmd<0x3110> {};

class CUpdateHoldTraysCmd : public CNotifyCmd<0x4073> {};
