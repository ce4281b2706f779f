// Observer side of the observer protocol; the links themselves are kept by MvcModel,
// which edits m_models as it attaches and detaches.
#include "platform/mvc/MvcDefObserver.h"

#include "platform/mvc/MvcModel.h"

#include <algorithm>

MvcDefObserver::MvcDefObserver() = default;

MvcDefObserver::~MvcDefObserver() {
    // Unlink through the model's non-virtual path: a derived model's DetachObserver
    // must not run against an observer that is half destroyed.
    while (!m_models.empty()) {
        m_models.back()->RemoveObserverLink(this);
    }
}

void MvcDefObserver::OnModelNotify(MvcModel* /*model*/, MvcCommand* /*cmd*/) {}

void MvcDefObserver::OnModelDestroyed(MvcModel* /*model*/) {}

bool MvcDefObserver::IsObserving(const MvcModel* model) const {
    return std::find(m_models.begin(), m_models.end(), model) != m_models.end();
}
