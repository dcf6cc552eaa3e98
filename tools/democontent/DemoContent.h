#pragma once
// The demo content of the game: the info files, the build file, the general sprite sheet with its
// picture, the language files of every form the translator reads, the synthesised sounds and the
// demo animations.
// Everything is made from fixed numbers, so two runs write identical files.

#include <string>
#include <vector>

namespace democontent {

// The language codes written (each in .res, .cfg, .json and .ini form).
const std::vector<std::string>& languages();
// The translation keys written for every language.
const std::vector<std::string>& translationKeys();
// The frame names of "images/general1.plist".
const std::vector<std::string>& sheetFrames();
// The sound files written, relative to the assets folder.
const std::vector<std::string>& soundFiles();

// Writes every file below `root` (created as needed; existing files are replaced). False, with
// the reason in `error`, when a file cannot be written.
bool writeAll(const std::string& root, std::string& error);

}  // namespace democontent
