// Kiln's entry on Windows: the real Host and the argument text, nothing else.
#include <windows.h>

#include <string>

#include "host_win32.h"
#include "steps.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    Win32Host host;
    return runKiln(host, argumentText());
}
