#include "steps.h"

void watchConsole(BuildState&, Host&) {}
