// Runs a program (tovregsvr, nm) as a child process and collects what it printed,
// for tests that check a tool from the outside. The child inherits the test's
// environment, so it sees the test's own registry store. ComTest is the fixture of
// tests that create objects: its thread is initialised for COM for each test.
#pragma once

#include "platform/com/Activation.h"
#include "testing/TestEnvironment.h"

#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tovtest {

class ComTest : public TovricTest {
protected:
    void SetUp() override {
        TovricTest::SetUp();
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
    }
    void TearDown() override {
        CoUninitialize();
        TovricTest::TearDown();
    }
};

struct ToolResult {
    int exitCode = -1;    // -1: did not run or did not exit normally
    std::string output;   // standard output and standard error together
};

inline ToolResult RunTool(const std::vector<std::string>& args) {
    ToolResult result;
    int fds[2];
    if (args.empty() || pipe(fds) != 0)
        return result;
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        dup2(fds[1], STDERR_FILENO);
        close(fds[0]);
        close(fds[1]);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        result.output.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    return result;
}

}  // namespace tovtest
