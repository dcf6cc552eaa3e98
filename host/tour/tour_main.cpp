// bugband-tour: the game's host for scripts/tour. Its parental gate draws its animals and places
// from a fixed seed, so the tour's replay script can answer it; everything else is `bugband`.

#include "Host.h"
#include "ParentalLock.h"

int main(int argc, char** argv) {
    vq::ParentalLock::seedSource = [] { return 21u; };
    return host::hostMain(argc, argv);
}
