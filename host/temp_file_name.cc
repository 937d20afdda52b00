#include "host/temp_file_name.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace host {
namespace {

bool Taken(const std::string& name) {
  std::error_code error;
  return std::filesystem::symlink_status(name, error).type() !=
         std::filesystem::file_type::not_found;
}

}  // namespace

std::string TempFileName(std::string_view name_template, char filter, std::uint64_t start) {
  std::vector<size_t> places;
  for (size_t i = 0; i < name_template.size(); ++i) {
    if (name_template[i] == filter) places.push_back(i);
  }
  std::uint64_t numbers = 1;  // how many the filter characters can spell
  for (size_t i = 0; i < places.size() && numbers < 100000; ++i) numbers *= 10;
  const std::uint64_t tries = std::min<std::uint64_t>(numbers, 100000);
  std::string name(name_template);
  for (std::uint64_t n = 0; n < tries; ++n) {
    std::uint64_t value = (start + n) % numbers;
    // The last filter character takes the units, the one before it the tens, ...
    for (auto place = places.rbegin(); place != places.rend(); ++place) {
      name[*place] = static_cast<char>('0' + value % 10);
      value /= 10;
    }
    if (!Taken(name)) return name;
  }
  return std::string();
}

}  // namespace host
