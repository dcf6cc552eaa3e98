// zirtool COMMAND ARGS...: inspects ".zir" animation files.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Commands.h"
#ifdef ZIRTOOL_RENDER
#include "ZIRPlayer/Render/Export.h"
#endif

namespace {

const zirtool::Command kCommands[] = {
    {"info", "FILE", "canvas, frames, sequences, palettes, visibility sets and blocks", zirtool::runInfo},
#ifdef ZIRTOOL_RENDER
    {"render", "FILE FRAME OUT.png [--scale S] [--palette NAME]", "renders one file frame headless to PNG",
     ZIR::runRenderCommand},
    {"sheet", "FILE OUT.png", "a contact sheet of every file frame", ZIR::runSheetCommand},
#endif
};

void usage() {
    std::fprintf(stderr, "usage: zirtool COMMAND ARGS...\n");
    for (const auto& c : kCommands) std::fprintf(stderr, "  zirtool %s %s\n      %s\n", c.name, c.usage, c.summary);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        usage();
        return 2;
    }
    const std::vector<std::string> args(argv + 2, argv + argc);
    for (const auto& c : kCommands) {
        if (std::strcmp(argv[1], c.name) == 0) return c.run(args);
    }
    std::fprintf(stderr, "zirtool: unknown command \"%s\"\n", argv[1]);
    usage();
    return 2;
}
