#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/command_line.h"

namespace zembrix::testing {

struct CliRun {
    int exitCode = 0;
    std::string out;
    std::string err;
};

// Runs one zembrix-cli sub-command in-process with its output streams captured.
template <typename Command>
CliRun RunCli(Command command, std::vector<std::string> args) {
    char* outBuffer = nullptr;
    char* errBuffer = nullptr;
    size_t outSize = 0;
    size_t errSize = 0;
    std::FILE* out = ::open_memstream(&outBuffer, &outSize);
    std::FILE* err = ::open_memstream(&errBuffer, &errSize);
    CliRun run;
    run.exitCode = command(zembrix::runtime::CommandLine(std::move(args)), out, err);
    std::fclose(out);
    std::fclose(err);
    run.out.assign(outBuffer, outSize);
    run.err.assign(errBuffer, errSize);
    std::free(outBuffer);
    std::free(errBuffer);
    return run;
}

}  // namespace zembrix::testing
