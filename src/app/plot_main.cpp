// zembrix-plot: what `zembrix-cli plot` runs, with the arguments after "plot".
#include <string>
#include <vector>

#include "cli_commands.h"

int main(int argc, char** argv) {
    return zembrix::app::RunPlot(
        zembrix::runtime::CommandLine(std::vector<std::string>(argv + 1, argv + argc)));
}
