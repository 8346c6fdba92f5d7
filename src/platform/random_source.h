#pragma once
// Random numbers behind a small interface, so that tests and benchmarks can fix the sequence that a
// policy sees (a seeded source) while the launcher draws from the kernel.

#include <cstdint>
#include <random>

namespace platform {

class IRandomSource {
 public:
  // The next uniformly distributed 64-bit value.
  virtual uint64_t Next() = 0;

 protected:
  ~IRandomSource() = default;
};

// The kernel's random numbers (getrandom). Unpredictable to other machines and other users, which is
// what an installation's id and the spread of its requests need. Safe to use from several threads.
class SystemRandom final : public IRandomSource {
 public:
  uint64_t Next() override;
};

// A repeatable sequence from a seed, for tests and benchmarks.
class SeededRandom final : public IRandomSource {
 public:
  explicit SeededRandom(uint64_t seed) : engine_(seed) {}
  uint64_t Next() override { return engine_(); }

 private:
  std::mt19937_64 engine_;
};

// A value in [0, 1) from the next 53 bits of source.
double NextUnit(IRandomSource& source);

}  // namespace platform
