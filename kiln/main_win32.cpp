// Kiln's entry on Windows: the real Host and the argument text, nothing else.
#include <windows.h>

#include <string>

#include "host_win32.h"
#include "steps.h"

namespace {

// The command line without the program's own name and the blanks after it.
std::string argumentText()
{
    const char* line = GetCommandLineA();
    if (*line == '"') {
        ++line;
        while (*line && *line != '"') ++line;
        if (*line == '"') ++line;
    } else {
        while (*line && *line != ' ' && *line != '\t') ++line;
    }
    while (*line == ' ' || *line == '\t') ++line;
    return line;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    Win32Host host;
    return runKiln(host, argumentText());
}
