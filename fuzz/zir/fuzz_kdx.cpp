// Loads arbitrary bytes as a KDX container, then walks every header without building blocks.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "container/Dao.h"
#include "container/Exception.h"
#include "container/Iterators.h"

namespace {

void walk(KDX::FileReader& reader, const KDX::Header& header, int depth) {
    // Nesting comes from the input bytes, so the cap of 32 bounds the recursion; blocks that are
    // not groups have no children to visit.
    if (depth > 32 || !KDX::isGroupType(header.type)) return;
    for (KDX::BlockHeaderGroupIterator it(reader, header); !it.eob(); ++it) walk(reader, *it, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    try {
        KDX::Dao tree("fuzz");
        if (tree.openBuffer(bytes)) {
            tree.load();
            tree.verifyHash();
            for (uint32_t k = 0; k < tree.getMap().size() && k < 64; ++k) tree.seekTo(tree.getIStream(), k);
        }
    } catch (const KDX::Exception&) {
    }
    // A second Dao starts afresh from the same bytes in its own try block, so the header walk
    // still runs when the full load above threw.
    try {
        KDX::Dao headers("fuzz");
        if (headers.openBuffer(bytes) && headers.loadHeader()) walk(headers.getIStream(), headers.header(), 0);
    } catch (const KDX::Exception&) {
    }
    return 0;
}
