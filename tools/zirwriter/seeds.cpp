// Writes seed inputs for the container and animation fuzzers: zirwriter_seeds <kdx-dir> <zir-dir>.
#include <cstdio>
#include <string>

#include "zirwriter/DemoAnimations.h"
#include "zirwriter/ZirWriter.h"

using namespace zirwriter;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zirwriter_seeds KDX_DIR ZIR_DIR\n");
        return 2;
    }
    const std::string kdx = argv[1], zir = argv[2];
    // Combined with &= below, which does not short-circuit, so one failed save still lets the
    // remaining files be written.
    bool ok = true;

    BandMemberOptions small;
    small.size = 32;
    // Two frames in each of three phases make six frames in all.
    small.framesPerPhase = 2;
    ok &= bandMember(small).save(zir + "/band_member.zir");

    Animation hashed = bandMember(small);
    // The content equals the first seed; just the type of the root and of the mapped tables
    // differs.
    hashed.hashedTables = true;
    ok &= hashed.save(zir + "/hashed.zir");

    Animation minimal;
    minimal.palette = {RGBA(255, 0, 0, 255)};
    minimal.polygons = {rectangle(0, 0, 200, 200)};
    minimal.frames = {Layer::group({Layer::render(RenderProgram().color(0).polygon(0))})};
    ok &= minimal.save(zir + "/minimal.zir");

    // Container seeds: the same files plus a tree of every block kind.
    ok &= minimal.save(kdx + "/minimal.kdx");
    ok &= hashed.save(kdx + "/hashed.kdx");
    Animation kinds = minimal;
    // Id 20 lies outside the regular ids 0 to 9.
    kinds.extraBlocks.push_back(RawBlock{20, KDX::TYPE_DATA, {1, 2, 3}});
    // The three zero bytes are a base depth of 0 and the end opcode, the same bytes as
    // RenderProgram().bytes().
    kinds.frames.push_back(Layer::group({Layer::named("n", {Layer::raw(5, KDX::TYPE_DATA, {0, 0, 0})}),
                                         Layer::masked(Layer::render(RenderProgram()), {})}));
    ok &= kinds.save(kdx + "/kinds.kdx");

    if (!ok) {
        std::fprintf(stderr, "zirwriter_seeds: cannot write the seed files\n");
        return 1;
    }
    return 0;
}
