// Writes the demo content into the folder given as the only argument.

#include <cstdio>
#include <string>

#include "DemoContent.h"
#include "MenuContent.h"
#include "ShellContent.h"
#include "WidgetContent.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s ASSETS_FOLDER\n", argv[0]);
        return 2;
    }
    std::string error;
    if (!democontent::writeAll(argv[1], error) || !democontent::writeWidgetContent(argv[1], error) ||
        !democontent::writeShellContent(argv[1], error) || !democontent::writeMenuContent(argv[1], error)) {
        std::fprintf(stderr, "democontent: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
