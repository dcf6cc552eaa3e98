// zirtool [-v] COMMAND ARGS...: inspects ".zir" animation files.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Commands.h"
#include "engine/Log.h"
#ifdef ZIRTOOL_RENDER
#include "ZIRPlayer/Render/Export.h"
#endif

namespace {

// Both the help text and the dispatch in main walk this table, so an entry added here is listed
// and callable at once. Without ZIRTOOL_RENDER the last two entries do not exist, and "render"
// ends as an unknown command with status 2.
const zirtool::Command kCommands[] = {
    {"info", "FILE", "canvas, frames, sequences, palettes, visibility sets and blocks", zirtool::runInfo},
#ifdef ZIRTOOL_RENDER
    {"render", "FILE FRAME OUT.png [--scale S] [--palette NAME] [--visibility NAME]",
     "renders one file frame headless to PNG, in a palette and with a visibility set of the file",
     ZIR::runRenderCommand},
    {"sheet", "FILE OUT.png [--palette NAME] [--visibility NAME]", "a contact sheet of every file frame",
     ZIR::runSheetCommand},
#endif
};

void usage(std::FILE* out) {
    std::fprintf(out, "usage: zirtool [-v] COMMAND ARGS...\n");
    for (const auto& c : kCommands) std::fprintf(out, "  zirtool %s %s\n      %s\n", c.name, c.usage, c.summary);
    std::fprintf(out,
                 "options:\n"
                 "  -v, --verbose   show the engine's log lines (quiet otherwise)\n"
                 "  -h, --help      this text\n"
                 "exit status: 0 success, 1 a bad or unreadable file or a failure to render or write,\n"
                 "2 a bad command line\n");
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args;
    bool verbose = false, help = false;
    // The tool's own options are picked out wherever they stand, even after the command, so a file
    // named "-v" cannot be passed. Anything else, "--scale" included, stays in args in its order
    // for the command to parse.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-v" || a == "--verbose") {
            verbose = true;
        } else if (a == "-h" || a == "--help") {
            help = true;
        } else {
            args.push_back(a);
        }
    }
    // Help is tested before the empty check, so a lone "-h" prints to stdout and exits 0 instead
    // of 2.
    if (help) {
        usage(stdout);
        return 0;
    }
    // The engine's debug lines (GL set-up, file lookups) only on request; its errors say nothing
    // that the tool's own message does not.
    engine::setLogLevel(verbose ? engine::LOG_VERBOSE : engine::LOG_FATAL + 1);
    if (args.empty()) {
        usage(stderr);
        return 2;
    }
    // Skipping the first element needs a non-empty args, which the return above ensures. "info
    // a.zir" leaves rest = {"a.zir"}.
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    for (const auto& c : kCommands) {
        if (args[0] == c.name) return c.run(rest);
    }
    std::fprintf(stderr, "zirtool: unknown command \"%s\"\n", args[0].c_str());
    usage(stderr);
    return 2;
}
