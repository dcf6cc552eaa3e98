// Opens arbitrary bytes as a ".zir" animation and draws every frame of every sequence under every
// visibility set and palette, through the null renderer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ZIRPlayer/Core.h"
#include "ZIRPlayer/Exception.h"
#include "container/Exception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One try block covers both opening and drawing, so an exception from one combination ends the
    // whole input, not just that combination.
    try {
        auto dao = std::make_unique<ZIR::Dao>("fuzz.zir");
        dao->openBuffer(std::vector<uint8_t>(data, data + size));
        ZIR::Core core(std::move(dao), 1.0f);
        ZIR::Dao* d = core.getDaoHandler();
        // Each list starts with one entry, so the nested loops run at least once for a file that
        // names no sets, sequences or palettes.
        std::vector<std::string> sets = {""}, sequences = {""}, palettes = {""};
        for (const auto& v : d->getVisibilitySets()) sets.push_back(v.first);
        for (const auto& s : d->getAnimSets()) sequences.push_back(s.first);
        for (const auto& p : d->getColorPalettes()) palettes.push_back(p.first);
        for (const auto& palette : palettes) {
            core.setColorPalette(palette);
            for (const auto& set : sets) {
                core.setVisibilitySet(set);
                for (const auto& sequence : sequences) {
                    core.setAnimSet(sequence);
                    const uint32_t last = core.getFramesCount();
                    // The bound is inclusive: a count of 10 seeks 0 through 10, eleven seeks, and
                    // a huge count stops after 256.
                    for (uint32_t i = 0; i <= last && i < 256; ++i) core.seek(i);
                    core.setEndAction(ZIR::Core::END_ACTION_REPEAT);
                    core.play(0, ZIR::Core::ANIM_SEEK_END);
                    // Eight updates after the seeks also exercise timed playback with the repeat
                    // end action.
                    for (int k = 0; k < 8; ++k) core.update(1.0f);
                }
            }
        }
    } catch (const ZIR::Exception&) {
    } catch (const KDX::Exception&) {
    }
    return 0;
}
