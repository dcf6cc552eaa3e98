#pragma once
// Random helpers on one process-wide generator.

namespace Math {
// A uniform whole number from min(a, b) to max(a, b) inclusive (a when they are equal).
int RandomRange(int a, int b);
// a + (b - a) * k / 100 for a uniform whole k from 0 to 100.
float RandomRangeF(float a, float b);
// True when RandomRange(1, 100) is above 50.
bool RandomBool();
// Reseeds the generator (tests use a fixed seed).
void Seed(unsigned seed);
}  // namespace Math
