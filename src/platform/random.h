#pragma once
// The program's one random number generator. Use it everywhere a random
// value is needed; never std::rand (glibc's range differs) nor <random>
// engines for game behaviour. It is the classic C run-time linear
// congruential generator: state = state * 214013 + 2531011, value =
// (state >> 16) & 0x7FFF, so values are 0..32767 and a random fraction is
// Rand15() / 32768.0f. The state starts at 1; the game seeds it once at
// start from the clock. One shared sequence: meant for the main thread
// (calls from other threads are safe but interleave the sequence).

#include <cstdint>

constexpr int kRand15Max = 32767;

void Rand15Seed(uint32_t seed);
int Rand15();
// A random fraction in [0, 1): Rand15() / 32768.
inline float Rand15Fraction() { return float(Rand15()) / 32768.0f; }

// A second sequence of the same generator, for what is only shown (the
// sparks and dust a battle scatters): drawing from it never moves the main
// sequence, which a saved battle carries, so a reloaded battle goes on as
// the saved one would have. Never saved, never seeded.
int VisualRand15();
inline float VisualRand15Fraction() { return float(VisualRand15()) / 32768.0f; }

// The raw state, for code that must save and restore the sequence.
uint32_t Rand15State();
void Rand15SetState(uint32_t state);
// Puts the shown-only sequence at a state: a picture drawn by two builds
// from the same states comes out the same, and can be compared byte for
// byte.
void VisualRand15SetState(uint32_t state);
