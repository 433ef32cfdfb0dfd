// The name under which a file is stored, as a directory search finds it.
#include "steps.h"
#include "text.h"

std::optional<FoundName> findLongName(Host& host, const std::string& path)
{
    StoredName stored;
    if (!host.findFile(path, stored)) return std::nullopt;
    return FoundName{firstChars(path, findLast(path, "\\")) + stored.longName, stored.shortName};
}
