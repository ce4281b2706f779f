// MvcPresentationModel_T<Base>: a model that is also a visual part (Base, normally
// MvcVisualPart: the area its views show). It embeds its own transaction model,
// undo and redo histories of MvcTransactionModel::kDefaultHistorySize commands, and
// points GetTransactionModel at it; SetTransactionModel may point elsewhere (not
// owned) and SetTransactionModel(&GetOwnTransactionModel()) points back.
//
// The embedded histories are deleted before the MvcModel base is destroyed, while
// the model's observers are still attached. A derived model whose commands reach
// into its own members should Clear() the histories in its own destructor, while
// those members still exist.
#pragma once

#include "platform/mvc/MvcModel.h"
#include "platform/mvc/MvcTransactionModel.h"
#include "platform/mvc/MvcVisualPart.h"

template <class Base = MvcVisualPart>
class MvcPresentationModel_T : public MvcModel, public Base {
public:
    MvcPresentationModel_T() { SetTransactionModel(&m_transactionModel); }
    ~MvcPresentationModel_T() override = default;

    MvcTransactionModel& GetOwnTransactionModel() { return m_transactionModel; }

private:
    MvcTransactionModel m_transactionModel;
};
