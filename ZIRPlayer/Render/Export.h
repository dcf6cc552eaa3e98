#pragma once
// Headless rendering of animation frames to PNG files (the `render` and `sheet` commands of
// zirtool). Each makes its own surfaceless GL context and writes the shader files it needs into a
// temporary asset folder. They return the exit status: 0 success, 1 a bad or unreadable file or a
// failure to render or write, 2 a bad command line; messages go to standard error.

#include <string>
#include <vector>

namespace ZIR {

// render FILE FRAME OUT.png [--scale S] [--palette NAME] [--visibility NAME]: file frame FRAME at
// render scale S (target pixels per box pixel, default 1) in the named palette, with the named
// visibility set (`zirtool info` lists both).
int runRenderCommand(const std::vector<std::string>& args);
// sheet FILE OUT.png [--palette NAME] [--visibility NAME]: every file frame (at most 256) in a
// grid, scale 1.
int runSheetCommand(const std::vector<std::string>& args);

}  // namespace ZIR
