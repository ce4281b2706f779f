// What the benchmark programs of the user interface share: their scratch folder
// (BenchSupport.h), then a display-less Qt application, and a prompter that
// dismisses every prompt so that nothing waits for a person; the prompter is taken
// back when the program ends, on every path.
#pragma once

#include "BenchSupport.h"
#include "platform/ui/Prompter.h"

#include <QApplication>

#include <optional>

namespace bench {

class UiBenchProgram {
public:
    // Qt starts only once the folder is there (it sets the offscreen platform).
    UiBenchProgram(const char* name, int& argc, char** argv) : m_folder(name) {
        if (!m_folder.Ok())
            return;
        m_application.emplace(argc, argv);
        SetPrompter(&m_nobody);
    }
    ~UiBenchProgram() {
        if (m_application)
            SetPrompter(nullptr);
    }
    UiBenchProgram(const UiBenchProgram&) = delete;
    UiBenchProgram& operator=(const UiBenchProgram&) = delete;

    bool Ok() const { return m_folder.Ok(); }
    const ScratchFolder& Folder() const { return m_folder; }

private:
    ScratchFolder m_folder;
    std::optional<QApplication> m_application;
    CDismissingPrompter m_nobody;
};

}  // namespace bench
