// CRC-32C (Castagnoli), the checksum the container keeps of every resource
// and of its index: it finds every flip of up to three bits and every burst
// of up to 32 in a block, where a damaged program image would otherwise
// reach the interpreter.
#ifndef CONTAINER_CRC32C_H_
#define CONTAINER_CRC32C_H_

#include <cstdint>
#include <string_view>

namespace container {

// The CRC-32C of `bytes` ("123456789" gives 0xE3069283).
uint32_t Crc32c(std::string_view bytes);

}  // namespace container

#endif  // CONTAINER_CRC32C_H_
