// tsxsim: a TS-series scale module on a pseudo-terminal, for developing and testing the
// device library, the driver and the tool without a scale on the desk.

#include "SimOptions.h"
#include "SimServer.h"

#include <cstdio>

int main(int argc, char **argv)
{
    tsxsim::SimOptions options;
    std::string error;
    switch (tsxsim::parseSimOptions(argc, argv, options, error)) {
    case tsxsim::ParseResult::ShowHelp:
        std::fputs(tsxsim::usageText(), stdout);
        return 0;
    case tsxsim::ParseResult::Error:
        std::fprintf(stderr, "tsxsim: %s\n(tsxsim --help lists the options)\n", error.c_str());
        return 2;
    case tsxsim::ParseResult::Run:
        break;
    }
    if (!options.stateFilePath.empty() &&
        !tsxsim::readStateFile(options.stateFilePath, options.state, error)) {
        std::fprintf(stderr, "tsxsim: %s\n", error.c_str());
        return 1;
    }
    tsxsim::SimServer server(options);
    if (!server.start(error)) {
        std::fprintf(stderr, "tsxsim: %s\n", error.c_str());
        return 1;
    }
    // The path on a line of its own tells whoever started us that the line is ready.
    std::printf("%s\n", server.linePath().c_str());
    std::fflush(stdout);
    server.run();
    return 0;
}
