#include "platform/self_path.h"

#include <limits.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr const char kSelfLink[] = "/proc/self/exe";

}  // namespace

std::optional<std::filesystem::path> OwnExecutablePath() {
  char buffer[PATH_MAX];
  const ssize_t n = readlink(kSelfLink, buffer, sizeof buffer - 1);
  if (n <= 0) return std::nullopt;
  return std::filesystem::path(std::string(buffer, static_cast<size_t>(n)));
}

std::filesystem::path OwnExecutableFile() { return kSelfLink; }

}  // namespace platform
