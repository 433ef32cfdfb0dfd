// Before a file is read line by line: make sure it ends with CR LF, since a
// last line without a line end is not read.
#include <new>

#include "steps.h"
#include "text.h"

void ensureFinalCrLf(BuildState& state, Host& host, const std::string& openPath, const std::string& displayName)
{
    try {
        if (host.readLastTwoBytes(openPath) == "\r\n") return;
        state.dialogStyle = mbYesNo;
        showMessage(state, host, displayName + "|has no CrLF at end of file.|Correct now?");
        if (state.dialogAnswer == idYes) host.appendFile(openPath, "\r\n");
    } catch (const FileError&) {
        quit(state, host, "Fatal error: could not write to|" + openPath + "| aka " + displayName);
    } catch (const std::bad_alloc&) {
        quit(state, host,
             "Fatal error " + decimal(failOutOfMemory) + ": out of memory when checking the end of|" + openPath +
                 "| aka " + displayName);
    }
}
