#pragma once
// The built-in programs by key, and programs the game adds.
//
// | key                 | attributes                         | uniforms                    |
// | pos_tex_color       | position, colour, tex coord        | u_pMatrix, CC_Texture0      |
// | pos_tex_color_nomvp | same, positions in clip space      | CC_Texture0                 |
// | pos_tex             | position, tex coord                | u_mvpMatrix, CC_Texture0    |
// | pos_color           | position, colour                   | u_pMatrix                   |
// | pos_color_len_tex   | position, colour, edge coordinate  | u_mvpMatrix                 |
// | pos_ucolor          | position                           | u_mvpMatrix, u_color        |
// | label_a8            | position, colour, tex coord        | u_pMatrix, CC_Texture0      |
// | label_outline       | same                               | + u_effectColor             |
// Main thread only; needs a current GL context.

#include <string>
#include <unordered_map>

#include "engine/ShaderProgram.h"

namespace engine {

// Keys of the built-in programs.
extern const char* const SHADER_POSITION_TEXTURE_COLOR;             // "pos_tex_color"
extern const char* const SHADER_POSITION_TEXTURE_COLOR_NO_MVP;      // "pos_tex_color_nomvp"
extern const char* const SHADER_POSITION_TEXTURE;                   // "pos_tex"
extern const char* const SHADER_POSITION_COLOR;                     // "pos_color"
extern const char* const SHADER_POSITION_COLOR_LENGTH_TEXTURE;      // "pos_color_len_tex"
extern const char* const SHADER_POSITION_U_COLOR;                   // "pos_ucolor"
extern const char* const SHADER_LABEL_A8;                           // "label_a8"
extern const char* const SHADER_LABEL_OUTLINE;                      // "label_outline"

// Sources of the built-in programs.
namespace shaders {
extern const char* const posTexColorVert;
extern const char* const posTexColorFrag;
extern const char* const posTexColorNoMvpVert;
extern const char* const posTexVert;
extern const char* const posTexFrag;
extern const char* const posColorVert;
extern const char* const posColorFrag;
extern const char* const posColorLenTexVert;
extern const char* const posColorLenTexFrag;
extern const char* const posUColorVert;
extern const char* const posUColorFrag;
extern const char* const labelA8Vert;
extern const char* const labelA8Frag;
extern const char* const labelOutlineFrag;
}  // namespace shaders

class ProgramCache {
  public:
    static ProgramCache* getInstance();
    // Releases every program (the context must still be current to delete them).
    static void destroyInstance();

    // The program for `key`, building the built-in programs on first use; null (logged) when
    // unknown.
    ShaderProgram* getProgram(const std::string& key);
    // Retains `program` under `key` (replacing an earlier one).
    void addProgram(ShaderProgram* program, const std::string& key);
    // The program under `key`; on first use built from the two sources and cached, so it is rebuilt
    // with the other cached programs when the GL context is recreated. Null (logged) when the
    // sources do not compile or link (nothing is cached then).
    ShaderProgram* getOrCreateProgram(const std::string& key, const std::string& vertexSource,
                                      const std::string& fragmentSource);
    // Builds every built-in program (true when all linked).
    bool loadDefaultPrograms();
    // After context re-creation: every cached program is rebuilt from its sources.
    bool reloadDefaultPrograms();
    // Rebuilds the programs made in an earlier GL context.
    void reloadStalePrograms();
    // Both sources of a built-in key; false for an unknown key.
    static bool getBuiltInSources(const std::string& key, std::string* vertex, std::string* fragment);

  private:
    ProgramCache() = default;
    ~ProgramCache();
    std::unordered_map<std::string, ShaderProgram*> _programs;
};

}  // namespace engine
