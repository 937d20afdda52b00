#include "tests/kestrel/message_folder.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "gtest/gtest.h"
#include "host/mail_store.h"

namespace kestrel_test {

namespace fs = std::filesystem;

fs::path KestrelPath() { return testing_support::BinDir() / "kestrel"; }

fs::path FixtureDir() { return testing_support::SourceDir() / "tests" / "kestrel" / "fixtures"; }

void SetLastWrite(const fs::path& path, const Stamp& stamp) {
  using namespace std::chrono;
  sys_seconds when = sys_days{year{stamp.year} / month{stamp.month} / day{stamp.day}} +
                     hours{stamp.hour} + minutes{stamp.minute};
  timespec times[2];
  times[0].tv_sec = times[1].tv_sec = when.time_since_epoch().count();
  times[0].tv_nsec = times[1].tv_nsec = 0;
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

size_t ProgramBlockSize() { return host::kReadSize; }

fs::path MessageFolder::Add(const std::string& name, const std::string& bytes, const Stamp& stamp) {
  fs::path file = dir_.Write(name, bytes);
  SetLastWrite(file, stamp);
  return file;
}

void MessageFolder::AddUnreadable(const std::string& name) const {
  fs::path file = path() / name;
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  ASSERT_LT(file.string().size(), sizeof address.sun_path) << file;
  std::strcpy(address.sun_path, file.c_str());
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << file;
  close(fd);
}

void MessageFolder::CopyFixture(const std::string& fixture) const {
  fs::copy(FixtureDir() / fixture, path(), fs::copy_options::recursive);
}

testing_support::ProcessResult MessageFolder::Run(testing_support::RunOptions options) const {
  options.cwd = path();
  options.env.emplace("TZ", "UTC");
  return testing_support::RunProcess({KestrelPath().string()}, options);
}

}  // namespace kestrel_test
