// Observer protocol: order, sender skipping, null commands, and everything a handler
// may do to the model and its observers in the middle of a notification round.
#include "platform/mvc/MvcCommand.h"
#include "platform/mvc/MvcModel.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A bare command whose only content is the message number each recorder writes to the log.
class NumberCmd : public MvcCommand {
public:
    explicit NumberCmd(UINT id) : m_id(id) {}
    UINT GetMessageId() const override { return m_id; }

private:
    UINT m_id;
};

// Writes "<name>:<message number or '-'>" for every notification, then runs an action.
// The entry is written before the action so that an action deleting the recorder
// is fine.
class Recorder : public MvcDefObserver {
public:
    // Holds the log by reference, so the log must outlive the recorder; the fixture declares log
    // before obs, so the recorders are destroyed first.
    Recorder(std::string name, std::vector<std::string>& log) : m_name(std::move(name)), m_log(log) {}

    void OnModelNotify(MvcModel* model, MvcCommand* cmd) override {
        // Set on every call, so a recorder skipped as sender keeps the null it started with.
        lastModel = model;
        m_log.push_back(m_name + ":" + (cmd ? std::to_string(cmd->GetMessageId()) : "-"));
        if (action) {
            auto act = action;   // the action may delete this recorder
            act(model, cmd);
        }
    }

    std::function<void(MvcModel*, MvcCommand*)> action;
    MvcModel* lastModel = nullptr;

private:
    std::string m_name;
    std::vector<std::string>& m_log;
};

// Records each model that announces its destruction, to check the OnModelDestroyed side of the
// lifetime rules.
class Destroyed : public MvcDefObserver {
public:
    void OnModelDestroyed(MvcModel* model) override { destroyedModels.push_back(model); }
    std::vector<MvcModel*> destroyedModels;
};

// A model with four observers A, B, C, D attached in that order.
class MvcObserverRound : public ::testing::Test {
protected:
    // Five recorders are built but only indices 0 to 3 (A to D) are attached; E waits for cases
    // that attach it.
    void SetUp() override {
        model = std::make_unique<MvcModel>();
        const char* names[] = {"A", "B", "C", "D", "E"};
        for (std::size_t i = 0; i < obs.size(); ++i) {
            obs[i] = std::make_unique<Recorder>(names[i], log);
        }
        for (std::size_t i = 0; i < 4; ++i) {
            model->AttachObserver(obs[i].get());
        }
    }

    // The command lives on the stack for this round only; the log is cleared first, so the result
    // holds just this round's entries.
    std::vector<std::string> Round(UINT id, MvcDefObserver* sender = nullptr) {
        log.clear();
        NumberCmd cmd(id);
        model->NotifyObservers(sender, &cmd);
        return log;
    }

public:   // the case table's actions reach in
    std::vector<std::string> log;
    std::unique_ptr<MvcModel> model;
    std::array<std::unique_ptr<Recorder>, 5> obs;   // E (index 4) starts unattached
};

using Log = std::vector<std::string>;

TEST_F(MvcObserverRound, CallsEveryObserverButTheSenderInAttachmentOrder) {
    // A negative sender index means the round is sent with a null sender.
    struct Case { int sender; Log expected; };
    const Case cases[] = {
        {-1, {"A:7", "B:7", "C:7", "D:7"}},
        {0, {"B:7", "C:7", "D:7"}},
        {2, {"A:7", "B:7", "D:7"}},
        {3, {"A:7", "B:7", "C:7"}},
    };
    for (const Case& c : cases) {
        MvcDefObserver* sender = c.sender < 0 ? nullptr : obs[static_cast<std::size_t>(c.sender)].get();
        EXPECT_EQ(Round(7, sender), c.expected) << "sender " << c.sender;
    }
    // An unattached sender skips nobody.
    EXPECT_EQ(Round(7, obs[4].get()), (Log{"A:7", "B:7", "C:7", "D:7"}));
}

TEST_F(MvcObserverRound, NullCommandReachesObserversWithTheModel) {
    log.clear();
    // B is the sender and the command is null: the others write '-', and B, never called, keeps a
    // null lastModel.
    model->NotifyObservers(obs[1].get(), nullptr);
    EXPECT_EQ(log, (Log{"A:-", "C:-", "D:-"}));
    EXPECT_EQ(obs[0]->lastModel, model.get());
    EXPECT_EQ(obs[1]->lastModel, nullptr);
}

TEST_F(MvcObserverRound, AttachTwiceAndDetachStrangerChangeNothing) {
    // Each of these four calls changes nothing: A again, null, the unattached E, and null; A still
    // observes exactly one model.
    model->AttachObserver(obs[0].get());
    model->AttachObserver(nullptr);
    model->DetachObserver(obs[4].get());
    model->DetachObserver(nullptr);
    EXPECT_EQ(model->GetObserverCount(), 4u);
    EXPECT_EQ(obs[0]->GetObservedModels().size(), 1u);
    EXPECT_EQ(Round(1), (Log{"A:1", "B:1", "C:1", "D:1"}));
}

// B (the second observer) does something during round 1; round 2 shows the result.
TEST_F(MvcObserverRound, ChangesMadeByAHandlerDuringARound) {
    // round1 is the log of the round in which B acts, round2 the log of the round after it.
    struct Case {
        const char* what;
        std::function<void(MvcObserverRound&)> action;
        Log round1;
        Log round2;
    };
    const Case cases[] = {
        {"detaches itself", [](MvcObserverRound& t) { t.model->DetachObserver(t.obs[1].get()); },
         {"A:1", "B:1", "C:1", "D:1"}, {"A:2", "C:2", "D:2"}},
        {"detaches a later one", [](MvcObserverRound& t) { t.model->DetachObserver(t.obs[2].get()); },
         {"A:1", "B:1", "D:1"}, {"A:2", "B:2", "D:2"}},
        {"detaches an earlier one", [](MvcObserverRound& t) { t.model->DetachObserver(t.obs[0].get()); },
         {"A:1", "B:1", "C:1", "D:1"}, {"B:2", "C:2", "D:2"}},
        {"deletes itself", [](MvcObserverRound& t) { t.obs[1].reset(); },
         {"A:1", "B:1", "C:1", "D:1"}, {"A:2", "C:2", "D:2"}},
        {"deletes a later one", [](MvcObserverRound& t) { t.obs[2].reset(); },
         {"A:1", "B:1", "D:1"}, {"A:2", "B:2", "D:2"}},
        {"deletes all others", [](MvcObserverRound& t) { t.obs[0].reset(); t.obs[2].reset(); t.obs[3].reset(); },
         {"A:1", "B:1"}, {"B:2"}},
        {"attaches a new one", [](MvcObserverRound& t) { t.model->AttachObserver(t.obs[4].get()); },
         {"A:1", "B:1", "C:1", "D:1"}, {"A:2", "B:2", "C:2", "D:2", "E:2"}},
        {"detaches and reattaches itself",
         [](MvcObserverRound& t) { t.model->DetachObserver(t.obs[1].get()); t.model->AttachObserver(t.obs[1].get()); },
         {"A:1", "B:1", "C:1", "D:1"}, {"A:2", "C:2", "D:2", "B:2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Rebuilds the model and all five recorders for each case, so a case starts again from A
        // to D attached, whatever the previous case deleted or detached.
        SetUp();
        // The action fires in round 1 only, so round 2 shows the state it left. In 'detaches a
        // later one' B removes C before C's turn, so round 1 reads A, B, D and round 2 the same.
        bool once = true;
        obs[1]->action = [this, &c, &once](MvcModel*, MvcCommand*) {
            if (once) {
                once = false;
                c.action(*this);
            }
        };
        EXPECT_EQ(Round(1), c.round1);
        EXPECT_EQ(Round(2), c.round2);
        std::size_t alive = 0;
        for (const auto& o : obs) {
            alive += (o && model->IsAttached(o.get())) ? 1 : 0;
        }
        // The model's count must equal the live attached recorders, showing that the holes left by
        // detaches during round 1 were removed once the round ended.
        EXPECT_EQ(model->GetObserverCount(), alive);
    }
}

TEST_F(MvcObserverRound, NestedNotificationFromAHandler) {
    // B answers message 1 by sending message 2 as the sender; D leaves during the
    // nested round, so the outer round must not reach it either.
    obs[1]->action = [this](MvcModel* m, MvcCommand* cmd) {
        if (cmd->GetMessageId() == 1) {
            NumberCmd inner(2);
            m->NotifyObservers(obs[1].get(), &inner);
        }
    };
    obs[2]->action = [this](MvcModel* m, MvcCommand* cmd) {
        if (cmd->GetMessageId() == 2) {
            m->DetachObserver(obs[3].get());
            m->AttachObserver(obs[4].get());   // joins the nested round's successors only
        }
    };
    // B's nested round sends 2 with B as sender: A:2, then C:2, where C detaches D and attaches E;
    // neither D nor E is called in the nested round, and back in the outer round C:1 follows while
    // D is gone and E, attached mid-round, is skipped too.
    EXPECT_EQ(Round(1), (Log{"A:1", "B:1", "A:2", "C:2", "C:1"}));
    obs[1]->action = nullptr;
    obs[2]->action = nullptr;
    // With the actions cleared, a fresh round shows the final list: D gone and E appended last.
    EXPECT_EQ(Round(3), (Log{"A:3", "B:3", "C:3", "E:3"}));
}

TEST_F(MvcObserverRound, ModelDeletedByAHandlerEndsTheRound) {
    // The model is destroyed from inside its own round; C and D, still to come, must not be
    // called.
    obs[1]->action = [this](MvcModel*, MvcCommand*) { model.reset(); };
    EXPECT_EQ(Round(1), (Log{"A:1", "B:1"}));
    for (const auto& o : obs) {
        EXPECT_TRUE(o->GetObservedModels().empty());
    }
}

TEST_F(MvcObserverRound, ModelDeletedInsideANestedRound) {
    obs[0]->action = [](MvcModel* m, MvcCommand* cmd) {
        if (cmd->GetMessageId() == 1) {
            NumberCmd inner(2);
            m->NotifyObservers(nullptr, &inner);
        }
    };
    obs[2]->action = [this](MvcModel*, MvcCommand*) { model.reset(); };
    // A:1, then A's nested round with message 2 and no sender: A:2 (message 2 does not nest
    // again), B:2, C:2, where C destroys the model; both rounds stop, so D never runs and the
    // outer round never reaches B.
    EXPECT_EQ(Round(1), (Log{"A:1", "A:2", "B:2", "C:2"}));
}

// first observes two models and second one; destroying model must leave first still attached to
// other.
TEST(MvcObserverLifetime, ModelDestroyedBeforeItsObservers) {
    Destroyed first;
    Destroyed second;
    auto other = std::make_unique<MvcModel>();
    {
        MvcModel model;
        model.AttachObserver(&first);
        model.AttachObserver(&second);
        other->AttachObserver(&first);
        EXPECT_TRUE(first.IsObserving(&model));
    }
    // Both were told, and both lost only the destroyed model.
    ASSERT_EQ(first.destroyedModels.size(), 1u);
    EXPECT_EQ(second.destroyedModels.size(), 1u);
    EXPECT_EQ(first.GetObservedModels(), std::vector<MvcModel*>{other.get()});
    EXPECT_TRUE(second.GetObservedModels().empty());
    EXPECT_EQ(other->GetObserverCount(), 1u);
}

// A recorder that goes out of scope must leave both models; afterwards one holds only stays, two
// holds nobody, and only stays reaches the log.
TEST(MvcObserverLifetime, ObserversDestroyedBeforeTheirModels) {
    MvcModel one;
    MvcModel two;
    std::vector<std::string> log;
    {
        Recorder gone("gone", log);
        one.AttachObserver(&gone);
        two.AttachObserver(&gone);
        EXPECT_EQ(gone.GetObservedModels().size(), 2u);
    }
    Recorder stays("stays", log);
    one.AttachObserver(&stays);
    EXPECT_EQ(one.GetObserverCount(), 1u);
    EXPECT_EQ(two.GetObserverCount(), 0u);
    one.NotifyObservers(nullptr, nullptr);
    two.NotifyObservers(nullptr, nullptr);
    EXPECT_EQ(log, (Log{"stays:-"}));
}

}  // namespace
