// Tallow: gives the console window it runs in the title "Kiln" and ends. The
// title stays with the console window after Tallow has ended, which is how
// Kiln finds its build console. The text must stay equal to Kiln's program
// name and to the title that Kiln's console watch looks for.
#include <windows.h>

int main()
{
    SetConsoleTitleA("Kiln");
    ExitProcess(0);
}
