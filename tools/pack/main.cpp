// tessel-pack: the game team's build step (see docs/packaging.md).
#include <iostream>

#include "tools/pack/cli.h"

int main(int argc, char** argv) {
    return Tessel::pack::RunCommandLine(std::vector<std::string>(argv + 1, argv + argc), std::cout,
                                        std::cerr);
}
