#pragma once
// Our GLSL ES 1.00 texts of the effect nodes' ".glp" files (vector shapes, masking node, lights),
// in the same form as the player's (ZIRPlayer/Render/GLP/Sources.h).

#include <string>
#include <vector>

#include "ZIRPlayer/Render/GLP/Sources.h"

namespace ZIR {
namespace GLP {

// "vqGLP/TriFull.glp", "vqGLP/TriSimply.glp", "vqGLP/MaskingNode.glp", "vqGLP/LightsRadial.glp",
// "vqGLP/LightsSpot.glp".
const std::vector<SourceFile>& effectSourceFiles();
// Writes every file of `effectSourceFiles` under `assetRoot` (folders made as needed). False with
// `error` set on the first failure.
bool writeEffectGLP(const std::string& assetRoot, std::string* error);

}  // namespace GLP
}  // namespace ZIR
