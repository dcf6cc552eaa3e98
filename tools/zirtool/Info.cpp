/*
 * Opens one animation file and prints a plain text summary of its contents. runInfo() checks the
 * arguments, opens the file through ZIR::Dao and turns exceptions into a message on stderr and an
 * exit status. Only after a successful open does printInfo() read the same Dao and write to
 * stdout, so a file that fails to open gives no partial report.
 */
#include <cstdio>
#include <exception>

#include "Commands.h"
#include "ZIRPlayer/Dao.h"
#include "ZIRPlayer/Exception.h"
#include "container/Exception.h"

namespace zirtool {

namespace {

// The id is the index into the table, so 4 gives "frames"; 10 and above give "(skipped)". A new
// name must go at its id's place, and the limit of 10 must grow with the table.
const char* blockLabel(uint8_t id) {
    static const char* names[] = {"metadata", "bitmaps",  "palette",   "polygons",   "frames",
                                  "matrices", "sequences", "palettes", "visibility", "boxes"};
    return id < 10 ? names[id] : "(skipped)";
}

// Needs a Dao that is already open. It prints from general to detailed: header values, totals,
// then the named sets and the block list.
void printInfo(ZIR::Dao& dao) {
    // Header words are picked by position: 1 is the frame count, 2 and 3 the canvas size, 4 the
    // frame rate. Words 0 and 5 are printed as bare numbers.
    const auto& h = dao.getFileHeader();
    const ZIR::vec2 box = dao.getBoundingSize();
    std::printf("canvas: %u x %u px\n", h[2], h[3]);
    std::printf("box: %g x %g px\n", double(box.x), double(box.y));
    std::printf("frames: %u at %u fps\n", h[1], h[4]);
    std::printf("metadata words 0 and 5: %u %u\n", h[0], h[5]);
    std::printf("bitmaps: %zu, polygons: %zu, matrices: %zu, colours: %zu\n", dao.getBitmapsCount(),
                dao.getPolygonsCount(), dao.getMatrixCount(), dao.getColorsCount());
    for (size_t i = 0; i < dao.getBitmapsCount(); ++i) {
        const ZIR::Bitmap& b = dao.getTextureByIndex(i);
        std::printf("  bitmap %zu: %u x %u\n", i, b.width, b.height);
    }
    std::printf("sequences: %zu\n", dao.getAnimSets().size());
    for (const auto& s : dao.getAnimSets()) {
        std::printf("  \"%s\": %u frames,", s.first.c_str(), s.second.getFramesCount());
        // A sequence can consist of several frame ranges, printed on one line as in " 0-11 20-31".
        for (const auto& r : s.second.getAllRanges()) std::printf(" %u-%u", r.from, r.to);
        std::printf("\n");
    }
    std::printf("palettes: %zu\n", dao.getColorPalettes().size());
    for (const auto& p : dao.getColorPalettes()) std::printf("  \"%s\": %zu colours\n", p.first.c_str(), p.second.size());
    std::printf("visibility sets: %zu\n", dao.getVisibilitySets().size());
    for (const auto& v : dao.getVisibilitySets()) {
        std::printf("  \"%s\":", v.first.c_str());
        for (const auto& e : v.second.getEntries()) std::printf(" %s=%s", e.first.c_str(), e.second ? "shown" : "hidden");
        std::printf("\n");
    }
    std::printf("blocks: %zu\n", dao.getBlockList().size());
    for (const auto& b : dao.getBlockList()) {
        // The cast makes the offset match %llu whatever integer type the platform uses for it.
        std::printf("  id %u (%s), type %u, %u bytes at %llu\n", b.id, blockLabel(b.id), b.type, b.size,
                    static_cast<unsigned long long>(b.offset));
    }
}

}  // namespace

int runInfo(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: zirtool info FILE\n");
        return 2;
    }
    const std::string& path = args[0];
    ZIR::Dao dao(path);
    // The two specific handlers come first because they can print a code and a detail text;
    // std::exception is the fallback for other errors, and placed earlier it could catch them
    // without those.
    try {
        dao.open();
    } catch (const ZIR::Exception& e) {
        std::fprintf(stderr, "zirtool: %s: not a readable animation (code 0x%04X): %s\n", path.c_str(), e.getCode(),
                     e.getDetail().c_str());
        return 1;
    } catch (const KDX::Exception& e) {
        std::fprintf(stderr, "zirtool: %s: damaged container (code 0x%04X): %s\n", path.c_str(), e.getCode(),
                     e.getDetail().c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zirtool: %s: %s\n", path.c_str(), e.what());
        return 1;
    }
    printInfo(dao);
    return 0;
}

}  // namespace zirtool
