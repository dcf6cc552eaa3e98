#pragma once
// zirtool's commands. Each takes the arguments after its name and returns the exit status
// (0 success, 1 a bad or unreadable file, 2 a bad command line). Further commands (rendering a
// frame, a contact sheet) register in the table in main.cpp.

#include <string>
#include <vector>

namespace zirtool {

struct Command {
    const char* name;
    const char* usage;  // arguments, for the help text
    const char* summary;
    int (*run)(const std::vector<std::string>& args);
};

// zirtool info FILE: canvas, frames, sequences, palettes, visibility sets, blocks.
int runInfo(const std::vector<std::string>& args);

}  // namespace zirtool
