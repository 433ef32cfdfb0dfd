/*
 * Defines writeIncludeFile as a step that leaves its arguments untouched.
 */
#include "steps.h"

void writeIncludeFile(BuildState&, Host&) {}
