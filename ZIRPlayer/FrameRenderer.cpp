/*
 * Creates the shared factory of do-nothing renderers on first use.
 */
#include "ZIRPlayer/FrameRenderer.h"

namespace ZIR {

const NullRendererFactory& NullRendererFactory::instance() {
    static const NullRendererFactory factory;
    return factory;
}

}  // namespace ZIR
