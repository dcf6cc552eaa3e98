// Writes what the local demo services serve into the folder given as the only argument.

#include <cstdio>
#include <string>

#include "DemoServicesContent.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    std::string error;
    if (!democontent::writeDemoServicesContent(argv[1], error)) {
        std::fprintf(stderr, "democontent: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
