// bugband: the desktop host of the game (see Host.h and HostOptions.h).

#include "Host.h"

int main(int argc, char** argv) {
    return host::hostMain(argc, argv);
}
