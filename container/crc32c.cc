#include "container/crc32c.h"

#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace container {
namespace {

constexpr uint32_t kPolynomial = 0x82F63B78;  // reflected

constexpr std::array<uint32_t, 256> MakeTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t crc = i;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ kPolynomial : crc >> 1;
    table[i] = crc;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();

uint32_t Bytewise(uint32_t crc, std::string_view bytes) {
  for (const char c : bytes) {
    crc = kTable[(crc ^ static_cast<unsigned char>(c)) & 0xFF] ^ (crc >> 8);
  }
  return crc;
}

#if defined(__x86_64__)
// The processor's own CRC-32C instruction, eight bytes at a time: some 20
// times faster than the table, which matters for the libraries a
// self-contained executable checks when it copies them (760 KB: 0.1 ms, not 2).
__attribute__((target("sse4.2"))) uint32_t WithInstruction(uint32_t crc, std::string_view bytes) {
  uint64_t wide = crc;
  size_t at = 0;
  for (; at + sizeof(uint64_t) <= bytes.size(); at += sizeof(uint64_t)) {
    uint64_t word;
    std::memcpy(&word, bytes.data() + at, sizeof word);
    wide = __builtin_ia32_crc32di(wide, word);
  }
  return Bytewise(static_cast<uint32_t>(wide), bytes.substr(at));
}

// Asked of the processor itself, once, when a long checksum is first
// wanted: __builtin_cpu_supports would link in the compiler's processor
// survey, a constructor that runs before main in every program, with a dozen
// CPUID instructions. On a virtual machine each traps to the hypervisor
// (about 6 us each here), so only leaf 1 is asked, which every x86-64
// processor has.
bool HasCrcInstruction() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  __cpuid(1, eax, ebx, ecx, edx);
  return (ecx & bit_SSE4_2) != 0;
}

// Below this many bytes the table is done before the processor has answered
// whether it has the instruction: the index and a small program image, all
// that most starts check, never ask it.
constexpr size_t kWorthAsking = 2048;
#endif

}  // namespace

uint32_t Crc32c(std::string_view bytes) {
#if defined(__x86_64__)
  if (bytes.size() >= kWorthAsking) {
    static const bool kHasInstruction = HasCrcInstruction();
    if (kHasInstruction) return ~WithInstruction(~uint32_t{0}, bytes);
  }
#endif
  return ~Bytewise(~uint32_t{0}, bytes);
}

}  // namespace container
