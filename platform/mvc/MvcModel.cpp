// Observer bookkeeping and notification rounds of MvcModel. Each NotifyObservers
// call pushes a NotifyRound on the model; the destructor marks every open round so
// that the loops stop touching the model once it is gone.
#include "platform/mvc/MvcModel.h"

#include "platform/mvc/MvcCommand.h"
#include "platform/mvc/MvcTransactionModel.h"

#include <algorithm>
#include <memory>

struct MvcModel::NotifyRound {
    NotifyRound* outer = nullptr;
    bool modelDestroyed = false;
};

MvcModel::MvcModel() = default;

MvcModel::~MvcModel() {
    for (NotifyRound* round = m_rounds; round != nullptr; round = round->outer) {
        round->modelDestroyed = true;
    }
    // Unlink everyone first, then tell them, so that an observer reacting to the
    // news sees a consistent picture.
    std::vector<MvcDefObserver*> observers;
    observers.swap(m_observers);
    for (MvcDefObserver* observer : observers) {
        if (observer != nullptr) {
            auto& models = observer->m_models;
            models.erase(std::remove(models.begin(), models.end(), this), models.end());
        }
    }
    for (MvcDefObserver* observer : observers) {
        if (observer != nullptr) {
            observer->OnModelDestroyed(this);
        }
    }
}

void MvcModel::AttachObserver(MvcDefObserver* observer) {
    if (observer == nullptr || IsAttached(observer)) {
        return;
    }
    m_observers.push_back(observer);
    observer->m_models.push_back(this);
}

void MvcModel::DetachObserver(MvcDefObserver* observer) {
    RemoveObserverLink(observer);
}

void MvcModel::RemoveObserverLink(MvcDefObserver* observer) {
    if (observer == nullptr) {
        return;
    }
    auto it = std::find(m_observers.begin(), m_observers.end(), observer);
    if (it == m_observers.end()) {
        return;
    }
    if (m_rounds != nullptr) {
        *it = nullptr;   // keep the indices of the running loops valid
        m_hasHoles = true;
    } else {
        m_observers.erase(it);
    }
    auto& models = observer->m_models;
    models.erase(std::remove(models.begin(), models.end(), this), models.end());
}

void MvcModel::Compact() {
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), nullptr),
                      m_observers.end());
    m_hasHoles = false;
}

bool MvcModel::IsAttached(const MvcDefObserver* observer) const {
    return observer != nullptr &&
           std::find(m_observers.begin(), m_observers.end(), observer) != m_observers.end();
}

std::size_t MvcModel::GetObserverCount() const {
    return static_cast<std::size_t>(
        std::count_if(m_observers.begin(), m_observers.end(),
                      [](const MvcDefObserver* o) { return o != nullptr; }));
}

void MvcModel::NotifyObservers(MvcDefObserver* sender, MvcCommand* cmd) {
    // Closes the round on every way out, a throwing handler included, unless the
    // model is gone.
    struct Closer {
        MvcModel* model;
        NotifyRound round;
        explicit Closer(MvcModel* m) : model(m) {
            round.outer = model->m_rounds;
            model->m_rounds = &round;
        }
        ~Closer() {
            if (round.modelDestroyed) {
                return;
            }
            model->m_rounds = round.outer;
            if (model->m_rounds == nullptr && model->m_hasHoles) {
                model->Compact();
            }
        }
        Closer(const Closer&) = delete;
        Closer& operator=(const Closer&) = delete;
    } closer(this);

    // Observers appended during this round lie beyond count and wait for the next.
    const std::size_t count = m_observers.size();
    for (std::size_t i = 0; i < count; ++i) {
        MvcDefObserver* observer = m_observers[i];
        if (observer == nullptr || observer == sender) {
            continue;
        }
        observer->OnModelNotify(this, cmd);
        if (closer.round.modelDestroyed) {
            return;   // the model and its members are gone
        }
    }
}

bool MvcModel::IsModified() const { return false; }

MvcTransactionModel* MvcModel::GetTransactionModel() const { return m_transactionModel; }

void MvcModel::SetTransactionModel(MvcTransactionModel* transactionModel) {
    m_transactionModel = transactionModel;
}

bool MvcModel::Do(MvcCommand* cmd) {
    if (cmd == nullptr) {
        return false;
    }
    if (MvcTransactionModel* transactionModel = GetTransactionModel()) {
        return transactionModel->Do(cmd);
    }
    std::unique_ptr<MvcCommand> owned(cmd);
    return owned->Execute();
}

bool MvcModel::Undo() {
    MvcTransactionModel* transactionModel = GetTransactionModel();
    return transactionModel != nullptr && transactionModel->Undo() != nullptr;
}

bool MvcModel::Redo() {
    MvcTransactionModel* transactionModel = GetTransactionModel();
    return transactionModel != nullptr && transactionModel->Redo() != nullptr;
}
