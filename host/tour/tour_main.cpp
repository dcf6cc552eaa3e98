// bugband-tour: the game's host for scripts/tour and the replay tests. Its parental gate draws its
// animals and places from a fixed seed, so the tour's replay script can answer it, and the game's
// random source starts from a fixed seed, so a replayed run meets the same course every time;
// everything else is `bugband`.

#include "Host.h"
#include "MathUtils.h"
#include "ParentalLock.h"

int main(int argc, char** argv) {
    vq::ParentalLock::seedSource = [] { return 21u; };
    Math::Seed(21u);
    return host::hostMain(argc, argv);
}
