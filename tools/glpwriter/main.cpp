// glpwriter [ASSET_ROOT]: packs the player's and the effect nodes' shader sources into ".glp" files under
// ASSET_ROOT/vqGLP/ (default: ./assets). Exits 1 with a message when a file cannot be written.
#include <cstdio>
#include <string>

#include "ZIRPlayer/Render/GLP/EffectSources.h"
#include "ZIRPlayer/Render/GLP/Sources.h"

int main(int argc, char** argv) {
    if (argc > 2) {
        std::fprintf(stderr, "usage: glpwriter [ASSET_ROOT]\n");
        return 2;
    }
    const std::string root = argc == 2 ? argv[1] : "assets";
    std::string error;
    if (!ZIR::GLP::writeAllGLP(root, &error) || !ZIR::GLP::writeEffectGLP(root, &error)) {
        std::fprintf(stderr, "glpwriter: %s\n", error.c_str());
        return 1;
    }
    for (const auto& f : ZIR::GLP::sourceFiles()) std::printf("%s/%s\n", root.c_str(), f.path);
    for (const auto& f : ZIR::GLP::effectSourceFiles()) std::printf("%s/%s\n", root.c_str(), f.path);
    return 0;
}
