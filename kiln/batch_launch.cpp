#include "steps.h"

void launchBatch(BuildState&, Host&) {}
