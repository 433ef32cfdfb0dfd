#include "steps.h"

void rewriteSource(BuildState&, Host&) {}
