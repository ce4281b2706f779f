/*
 * Implements the shared helpers of the session model tests. Describe turns each command a model
 * broadcasts into one text line, which RecordingObserver appends to its list. The fakes either
 * record their calls or answer from fields a test sets. BeepCounter routes every beep to itself
 * while it lives. SessionModelTest creates its CSessionModel lazily in Model(), so Feed, AddTrace
 * and StoredItems each create it on first call, and TearDown destroys it before the base fixture
 * tears down.
 */
#include "app/session/tests/SessionModelFixture.h"

#include "app/session/SessionCommands.h"
#include "app/session/TraceCommands.h"
#include "platform/base/Strings.h"
#include "platform/ui/Feedback.h"
#include "store/session/Dosage.h"

namespace apptest {

// Tries each known command type in turn by dynamic_cast and appends the payload of the first match
// only. A command of any other type yields just its message number, padded to four hex digits: an
// id of 0x50 gives "0x0050".
std::string Describe(const MvcCommand* cmd) {
    // A null command stands for a plain refresh notification.
    if (!cmd)
        return "refresh";
    std::string text = StrFormat("0x%04X", cmd->GetMessageId());
    if (auto* potency = dynamic_cast<const CSelectPotencyCmd*>(cmd))
        text += " potency=" + (potency->m_pPotency ? potency->m_pPotency->m_DisplayName : "none");
    else if (auto* dosage = dynamic_cast<const CSelectDosageCmd*>(cmd))
        text += " dosage=" + (dosage->m_pDosage ? dosage->m_pDosage->m_DisplayName : "none");
    else if (auto* autoTrace = dynamic_cast<const CAutoTraceCmd*>(cmd))
        text += " on=" + std::to_string(autoTrace->m_bOn);
    else if (auto* status = dynamic_cast<const CTraceStatusCmd*>(cmd))
        text += " " + status->m_strStatus;
    else if (auto* sensitivity = dynamic_cast<const CSetSensitivityCmd*>(cmd))
        text += StrFormat(" sensitivity=%.2f", sensitivity->m_fSensitivity);
    else if (auto* voll = dynamic_cast<const CUpdateVollModeCmd*>(cmd))
        text += " voll=" + std::to_string(voll->m_bVollMode);
    else if (auto* client = dynamic_cast<const CSelectClientCmd*>(cmd))
        text += StrFormat(" client=%d viewer=%d", client->m_nClientId, client->m_nViewerId);
    else if (auto* deleted = dynamic_cast<const CDeleteClientCmd*>(cmd))
        text += " client=" + std::to_string(deleted->m_nClientId);
    else if (auto* session = dynamic_cast<const CDeleteSessionCmd*>(cmd))
        text += " session=" + std::to_string(session->m_nSessionId);
    else if (auto* midi = dynamic_cast<const CUpdateMidiCmd*>(cmd))
        text += StrFormat(" channel=%d patch=%d", midi->m_pSettings->MidiChannel, midi->m_pSettings->MidiPatch);
    else if (auto* viewer = dynamic_cast<const CViewerValue*>(cmd))
        text += StrFormat(" value=%d viewer=%d", viewer->m_nValue, viewer->m_nViewerId);
    else if (auto* add = dynamic_cast<const CAddTraceCmd*>(cmd))
        text += " item=" + add->GetTrace()->m_ItemString;
    return text;
}

// The model argument is ignored; only the order and text of the commands is kept.
void RecordingObserver::OnModelNotify(MvcModel* /*model*/, MvcCommand* cmd) { seen.push_back(Describe(cmd)); }

bool FakeEncoder::StartMeasuring(int mode) {
    calls.push_back("start " + std::to_string(mode));
    // With no scripted answers left, every start reports success, so a test scripts only the
    // answers it needs.
    if (startResults.empty())
        return true;
    // Answers are used front first. With {false, true}, the first start fails, the second
    // succeeds, and any later start succeeds by default.
    const bool result = startResults.front();
    startResults.erase(startResults.begin());
    return result;
}

bool FakePointSource::GetCurrentPoint(long& id, std::string& pointName) const {
    // An id of 0 means there is no current point, and the out parameters are then left untouched.
    if (pointId == 0)
        return false;
    id = pointId;
    pointName = name;
    return true;
}

BeepCounter::BeepCounter() {
    // Every beep while this object lives lands in beeps through the captured this pointer, which
    // is why copying is deleted.
    SetBeepHandler([this](UINT type) { beeps.push_back(type); });
}

// Installs an empty handler so no later beep reaches a destroyed counter.
BeepCounter::~BeepCounter() { SetBeepHandler({}); }

void SessionModelTest::TearDown() {
    // Resetting first means the model is destroyed while the environment of the base fixture still
    // exists.
    m_model.reset();
    tovtest::TovricTest::TearDown();
}

CSessionModel& SessionModelTest::Model() {
    // Later calls return the same model until TearDown resets it.
    if (!m_model)
        m_model = std::make_unique<CSessionModel>();
    return *m_model;
}

void SessionModelTest::Feed(const std::vector<Step>& steps) {
    for (const Step& step : steps)
        Model().AddReading(TraceReading{nullptr, step.value, step.time, step.code});
}

CMeasurementTrace* SessionModelTest::AddTrace(const std::string& item, const std::string& point, unsigned tick,
                                              int enabled) {
    auto trace = std::make_unique<CMeasurementTrace>();
    trace->m_ItemString = item;
    trace->m_PointString = point;
    trace->m_dwCreationTick = tick;
    trace->m_bEnabled = enabled;
    // The pointer is taken before the unique_ptr moves into the command, which then owns the
    // trace; the returned pointer is the caller's only handle to it.
    CMeasurementTrace* raw = trace.get();
    CAddTraceCmd add(Model(), std::move(trace), true);
    add.Execute();
    return raw;
}

std::vector<std::string> SessionModelTest::StoredItems() {
    std::vector<std::string> items;
    for (const CMeasurementTrace* trace : Model().GetTraces())
        items.push_back(trace->m_ItemString);
    return items;
}

}  // namespace apptest
