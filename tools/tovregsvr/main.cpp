// tovregsvr [/s] [/u] <library>
//
// Loads an in-process server library and calls its DllRegisterServer, or with /u
// its DllUnregisterServer, which write or remove the server's keys in the registry
// store. /s keeps it quiet on success; a failure is always reported on standard
// error with its code, since a script running the tool has no other way to learn
// why. Options may also be written with '-' and in either case.
//
// Exit status: 0 success; 1 bad arguments; 2 the COM layer could not be set up;
// 3 the library could not be loaded; 4 it lacks the entry point; 5 the entry point
// failed. Nothing is written to the registry store unless the entry point runs.
#include "platform/com/Activation.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <string>
#include <strings.h>

namespace {

enum ExitCode { kSuccess = 0, kFailArgs = 1, kFailCom = 2, kFailLoad = 3, kFailEntry = 4, kFailCall = 5 };

int Usage() {
    std::fprintf(stderr, "Usage: tovregsvr [/s] [/u] <library>\n"
                         "  /s  silent: report nothing on success\n"
                         "  /u  unregister the server\n");
    return kFailArgs;
}

// An option is a slash or dash and one letter; anything longer is the library's
// path (which on this system starts with a slash when it is absolute).
bool LooksLikeOption(const char* arg) {
    return (arg[0] == '/' || arg[0] == '-') && arg[1] != '\0' && arg[2] == '\0';
}

bool IsOption(const char* arg, const char* letter) {
    return LooksLikeOption(arg) && strcasecmp(arg + 1, letter) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    bool silent = false;
    bool unregister = false;
    const char* file = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (IsOption(argv[i], "s"))
            silent = true;
        else if (IsOption(argv[i], "u"))
            unregister = true;
        else if (file == nullptr && !LooksLikeOption(argv[i]))
            file = argv[i];
        else
            return Usage();
    }
    if (file == nullptr)
        return Usage();
    const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";

    if (FAILED(CoInitialize(nullptr))) {
        std::fprintf(stderr, "tovregsvr: the COM layer could not be initialised.\n");
        return kFailCom;
    }
    // The full path, so that the server registers where it really lies and a bare
    // name is never looked up along the library search path.
    char resolved[PATH_MAX];
    void* library = realpath(file, resolved) != nullptr ? dlopen(resolved, RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (library == nullptr) {
        const char* why = dlerror();
        std::fprintf(stderr, "The module \"%s\" failed to load (error code 0x%08X).\n%s\n", file,
                     static_cast<unsigned>(HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)),
                     why != nullptr ? why : std::strerror(errno));
        CoUninitialize();
        return kFailLoad;
    }
    auto call = reinterpret_cast<LPFNREGISTERSERVER>(dlsym(library, entry));
    if (call == nullptr) {
        std::fprintf(stderr,
                     "The module \"%s\" was loaded but the entry-point %s was not found (error code 0x%08X).\n",
                     file, entry, static_cast<unsigned>(HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND)));
        dlclose(library);
        CoUninitialize();
        return kFailEntry;
    }
    const HRESULT hr = call();
    dlclose(library);
    CoUninitialize();
    if (FAILED(hr)) {
        std::fprintf(stderr, "The module \"%s\" was loaded but the call to %s failed with error code 0x%08X.\n",
                     file, entry, static_cast<unsigned>(hr));
        return kFailCall;
    }
    if (!silent)
        std::printf("%s in %s succeeded.\n", entry, file);
    return kSuccess;
}
