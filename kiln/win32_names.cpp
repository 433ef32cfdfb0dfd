// The short form of a path and the name under which a file is stored, from
// kernel32's GetShortPathNameA and FindFirstFileA.
#include <new>

#include "steps.h"
#include "text.h"

void setUpWin32Names(BuildState& state, Host& host)
{
    try {
        state.kernel32Module = host.loadKernel32();
    } catch (const FileError& error) {
        showMessage(state, host, "Fatal Error " + decimal(error.number) + " in FF32");
        endRun(0);
    } catch (const std::bad_alloc&) {
        showMessage(state, host, "Fatal Error " + decimal(failOutOfMemory) + " in FF32");
        endRun(0);
    }
}

std::string shortPathOf(BuildState& state, Host& host, const std::string& path)
{
    std::optional<std::string> shortForm = host.shortPath(path);
    if (!shortForm) {
        notify(state, host, "GetShortPathName not found");
        return std::string();
    }
    return *shortForm;
}

bool findLongName(BuildState& state, Host& host, const std::string& path)
{
    std::string folder = firstChars(path, findLast(path, "\\"));
    StoredName found;
    if (!host.findFile(path, found)) return false;
    state.foundShortName = found.shortName;
    state.hasShortName = !found.shortName.empty();
    state.foundLongPath = folder + found.longName;
    return true;
}
