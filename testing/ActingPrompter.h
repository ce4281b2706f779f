// Scripted answers, with another program acting while a question is open: when a
// message box whose text contains `whileShown` appears, `action` runs once (a
// second connection deletes a row, say) before the box is answered as scripted.
//
//     tovtest::ActingPrompter prompts("overwrite", [&] { DeleteTheProtocolBehindTheProgram(); });
//     prompts.ExpectOpenFile(path).ExpectMessageBox(IDYES, "overwrite").ExpectMessageBox(IDOK, "deleted");
#pragma once

#include "testing/ScriptedPrompter.h"

#include <functional>
#include <string>
#include <utility>

namespace tovtest {

class ActingPrompter : public ScriptedPrompter {
public:
    ActingPrompter(std::string whileShown, std::function<void()> action)
        : m_whileShown(std::move(whileShown)), m_action(std::move(action)) {}

    int ShowMessageBox(const MessageBoxRequest& request) override {
        if (m_action && request.text.find(m_whileShown) != std::string::npos)
            std::exchange(m_action, nullptr)();
        return ScriptedPrompter::ShowMessageBox(request);
    }

private:
    std::string m_whileShown;
    std::function<void()> m_action;
};

}  // namespace tovtest
