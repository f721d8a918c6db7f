#include "cli/commands.h"

#include <cstdio>

namespace kalvira {

int runCommandLine(int, char**) {
    std::fprintf(stderr, "kalvira: no command yet\n");
    return 2;
}

}  // namespace kalvira
