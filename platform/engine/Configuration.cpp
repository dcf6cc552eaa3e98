/*
 * Reads the GL version, extension list and texture limit at the first query that finds a context,
 * then answers from the stored copy until a reset.
 */
#include "engine/Configuration.h"

#include <cstdio>
#include <cstring>

#include <GLES2/gl2.h>

namespace engine {

Configuration* Configuration::getInstance() {
    static Configuration config;
    return &config;
}

void Configuration::reset() {
    // The next query reads GL again, so a context must be current by then.
    _gathered = false;
    _extensions.clear();
}

void Configuration::gather() {
    if (_gathered) return;
    const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (!ext && !version) return;  // no context yet: ask again later
    // Spaces at both ends let a search match whole names only: " GL_OES_texture " is not found
    // inside " GL_OES_texture_npot ".
    _extensions = ext ? std::string(" ") + ext + " " : std::string();
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    _maxTextureSize = size;
    int major = 2, minor = 0;
    // One parsed number is enough, since only the major version is kept. "OpenGL ES 3.1" gives 3.
    if (version && std::sscanf(version, "OpenGL ES %d.%d", &major, &minor) >= 1) _glMajor = major;
    _gathered = true;
}

bool Configuration::checkForGLExtension(const std::string& name) {
    gather();
    return !name.empty() && _extensions.find(" " + name + " ") != std::string::npos;
}

int Configuration::getMaxTextureSize() {
    gather();
    return _maxTextureSize;
}

bool Configuration::supportsNPOT() {
    gather();
    return _glMajor >= 3 || checkForGLExtension("GL_OES_texture_npot") || checkForGLExtension("GL_ARB_texture_non_power_of_two");
}

bool Configuration::supportsShareableVAO() {
    return checkForGLExtension("GL_OES_vertex_array_object");
}

bool Configuration::supportsPackedDepthStencil() {
    gather();
    return _glMajor >= 3 || checkForGLExtension("GL_OES_packed_depth_stencil");
}

bool Configuration::supportsElementIndexUint() {
    gather();
    return _glMajor >= 3 || checkForGLExtension("GL_OES_element_index_uint");
}

}  // namespace engine
