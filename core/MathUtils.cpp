/*
 * Each draw goes through RandomRange and, like Seed, holds one mutex, because the shared generator
 * has no locking of its own.
 */
#include "MathUtils.h"

#include <mutex>
#include <random>

namespace Math {

namespace {
std::mutex& lock() {
    static std::mutex m;
    return m;
}
std::mt19937& generator() {
    static std::mt19937 g(std::random_device{}());
    return g;
}
}  // namespace

int RandomRange(int a, int b) {
    // The distribution requires its lower bound first, so reversed arguments are swapped.
    if (a > b) std::swap(a, b);
    std::lock_guard<std::mutex> guard(lock());
    return std::uniform_int_distribution<int>(a, b)(generator());
}

float RandomRangeF(float a, float b) { return a + (b - a) * static_cast<float>(RandomRange(0, 100)) / 100.0f; }

bool RandomBool() { return RandomRange(1, 100) > 50; }

void Seed(unsigned seed) {
    std::lock_guard<std::mutex> guard(lock());
    generator().seed(seed);
}

}  // namespace Math
