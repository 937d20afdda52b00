#include "host/os2_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace host {
namespace {

TEST(Os2ErrorTest, SystemErrorsGiveTheirOs2Numbers) {
  const std::pair<int, int> cases[] = {
      {ENOENT, 2},   {ENOTDIR, 3}, {ELOOP, 3},    {EMFILE, 4},    {ENFILE, 4},
      {EACCES, 5},   {EPERM, 5},   {EEXIST, 5},   {ENOTEMPTY, 5}, {EISDIR, 5},
      {ENOMEM, 8},   {EXDEV, 17},  {EROFS, 19},   {EIO, 31},      {EBUSY, 32},
      {ETXTBSY, 32}, {EINVAL, 87}, {ENOSPC, 112}, {EDQUOT, 112},  {ENAMETOOLONG, 206},
  };
  for (const auto& [errno_value, os2] : cases) {
    EXPECT_EQ(Os2ErrorFor(std::error_code(errno_value, std::generic_category())), os2)
        << errno_value;
    EXPECT_EQ(Os2ErrorFor(std::error_code(errno_value, std::system_category())), os2)
        << errno_value;
  }
  EXPECT_EQ(Os2ErrorFor(std::error_code()), 0);
  EXPECT_EQ(Os2ErrorFor(std::make_error_code(std::io_errc::stream)), kGeneralFailure);
}

}  // namespace
}  // namespace host
