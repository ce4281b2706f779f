#include "app/measure/SessionViewerModel.h"

namespace {
// Viewer identifiers of the run: every viewer model takes the next, none is reused.
int g_nextViewerId = 0;
}

CSessionViewerModel::CSessionViewerModel(CSessionModel* sessionModel)
    : m_pSessionModel(sessionModel), m_nViewerId(g_nextViewerId++) {}

CSessionViewerModel::~CSessionViewerModel() = default;
