#include "steps.h"

void parseOptionDirective(BuildState&, Host&, std::string) {}
