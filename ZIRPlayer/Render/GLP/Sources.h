#pragma once
// Our GLSL ES 1.00 texts of the ".glp" files in "vqGLP/", and the ".glp" writer that packs them.
// The texts follow the meanings fixed in ZIRPlayer/Render/GLConventions.h.

#include <cstdint>
#include <string>
#include <vector>

namespace ZIR {
namespace GLP {

struct SourceFile {
    const char* path;  // relative to the asset root, e.g. "vqGLP/ZIRMainGLMAA.glp"
    const char* vertex;
    const char* fragment;
    const char* definitions;
};

// Every file the player loads.
const std::vector<SourceFile>& sourceFiles();
// Null for an unknown path.
const SourceFile* findSourceFile(const std::string& path);

// Attribute or uniform table entry to write.
struct TableEntry {
    std::string name;
    uint8_t kind = 0;  // 0 attribute, 1 uniform
    uint32_t wordA = 0, wordB = 0, location = 0;
};

struct WriteOptions {
    bool plain = false;     // false: sources stored through the byte substitution
    uint8_t state = 1;      // source state byte
    bool tables = false;    // write the attribute and uniform sections
    std::vector<TableEntry> attributes, uniforms;
    bool second = false;    // write a second-platform source
    std::string secondSource;
};

// The bytes of a ".glp" file.
std::vector<uint8_t> writeGLP(const std::string& vertex, const std::string& fragment, const std::string& definitions,
                              const WriteOptions& options = WriteOptions());
// Writes each of `files` under `assetRoot` (folders made as needed). False with `error` set on the
// first failure.
bool writeGLPFiles(const std::string& assetRoot, const std::vector<SourceFile>& files, std::string* error);
// Writes every file of `sourceFiles` under `assetRoot`.
bool writeAllGLP(const std::string& assetRoot, std::string* error);

}  // namespace GLP
}  // namespace ZIR
