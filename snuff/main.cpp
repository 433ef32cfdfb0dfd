// Snuff: asks whether to close the top-level window whose title is argument 1
// of its command line, and on Yes asks that window to close. It never reports
// an error: a missing or unusable title, or no such window, ends it silently.
// The exit code is always 0.
#include <windows.h>

#include <string>

#include "arguments.h"

namespace {

void offerToCloseWindow()
{
    std::string title;
    if (getArgument(GetCommandLineA(), 1, title) != ARG_FOUND) return;

    HWND window = FindWindowExA(NULL, NULL, NULL, title.c_str());
    if (window == NULL) return;

    // The window's title is the text of the box, the question its caption.
    if (MessageBoxA(NULL, title.c_str(), "Kill running process?", MB_YESNO) == IDYES)
        PostMessageA(window, WM_CLOSE, 0, 0);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    offerToCloseWindow();
    ExitProcess(0);
}
