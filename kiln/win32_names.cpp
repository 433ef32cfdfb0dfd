// The name under which a file is stored, as a directory search finds it.
#include "steps.h"
#include "text.h"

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
