// MvcDefObserver: what a model talks to. A model calls OnModelNotify (model, command)
// on each attached observer; the command is null for "everything may have changed,
// redraw". The command and its payload belong to the caller and are valid only for
// the duration of the call.
//
// An observer knows the models it is attached to, so that destroying it detaches it
// from every one of them; it may be destroyed at any time, also from inside a
// notification (its own or another observer's). When a model is destroyed first,
// the link is broken from the model's side and OnModelDestroyed tells the observer.
// Observers are not copyable: a copy would not be attached anywhere.
//
// Single-threaded: all attaching, detaching and notifying happens on the
// user-interface thread.
#pragma once

#include <vector>

class MvcCommand;
class MvcModel;

class MvcDefObserver {
public:
    MvcDefObserver();
    virtual ~MvcDefObserver();

    MvcDefObserver(const MvcDefObserver&) = delete;
    MvcDefObserver& operator=(const MvcDefObserver&) = delete;

    // Called by a model this observer is attached to. The default does nothing.
    virtual void OnModelNotify(MvcModel* model, MvcCommand* cmd);

    bool IsObserving(const MvcModel* model) const;
    const std::vector<MvcModel*>& GetObservedModels() const { return m_models; }

protected:
    // The model is being destroyed; the observer is already detached from it.
    // Do not call back into the model. The default does nothing.
    virtual void OnModelDestroyed(MvcModel* model);

private:
    friend class MvcModel;
    std::vector<MvcModel*> m_models;   // attachment order, no duplicates
};
