// The engine's pixel-test fixture, shared with this folder's programs.
#include "../platform/engine/support_gl.cpp"
