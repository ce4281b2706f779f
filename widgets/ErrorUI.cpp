#include "widgets/ErrorUI.h"

#include "platform/base/Result.h"
#include "platform/ui/Prompter.h"

std::string ComposeErrorUIText(HRESULT code, const std::string& caption) {
    if (code == 0)
        return {};
    std::string text = GetSystemMessageText(code);
    // The system's texts end in a line break, which must not show inside the brackets.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                             text.back() == '\t'))
        text.pop_back();
    if (text.empty())
        return {};
    return caption + "\n[" + text + "]";
}

void ErrorUI(HRESULT code, const std::string& caption) {
    const std::string text = ComposeErrorUIText(code, caption);
    if (!text.empty())
        AfxMessageBox(text, MB_OK | MB_ICONERROR);
}
