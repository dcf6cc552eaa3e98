#pragma once
// What the GL context supports, read once from GL (needs a current context at the first query).

#include <string>

namespace engine {

class Configuration {
  public:
    static Configuration* getInstance();

    int getMaxTextureSize();
    // ES 3 or GL_OES_texture_npot.
    bool supportsNPOT();
    // GL_OES_vertex_array_object.
    bool supportsShareableVAO();
    // GL_OES_packed_depth_stencil (or ES 3).
    bool supportsPackedDepthStencil();
    // GL_OES_element_index_uint (or ES 3).
    bool supportsElementIndexUint();
    bool checkForGLExtension(const std::string& name);
    // Forgets what was read (after the context was made again).
    void reset();

  private:
    Configuration() = default;
    void gather();
    bool _gathered = false;
    int _maxTextureSize = 0;
    int _glMajor = 2;
    std::string _extensions;
};

}  // namespace engine
