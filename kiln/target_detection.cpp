#include "steps.h"

void detectTarget(BuildState&, Host&) {}
