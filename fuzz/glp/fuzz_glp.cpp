// Opens arbitrary bytes as a ".glp" file: no crash, no leak, no read outside the buffer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ZIRPlayer/Render/GLP.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ZIR::GLP::Dao dao;
    if (dao.openBuffer(std::vector<uint8_t>(data, data + size))) {
        // Touch what was read.
        volatile size_t total = dao.getVertexSource().size() + dao.getFragmentSource().size() +
                                dao.getDefinitionsSource().size() + dao.getDxBytecode().size() +
                                dao.getAttributes().size() + dao.getUniforms().size();
        (void)total;
    }
    return 0;
}
