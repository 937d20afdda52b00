// A write lock on a whole file, held by the test's own process for as long as
// the object lives, as a running mail client holds its profile's lock file.
#ifndef TESTS_SUPPORT_HELD_WRITE_LOCK_H_
#define TESTS_SUPPORT_HELD_WRITE_LOCK_H_

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace testing_support {

class HeldWriteLock {
 public:
  explicit HeldWriteLock(const std::filesystem::path& file)
      : fd_(open(file.c_str(), O_RDWR | O_CLOEXEC)) {
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    held_ = fd_ >= 0 && fcntl(fd_, F_SETLK, &lock) == 0;
    EXPECT_TRUE(held_) << "could not lock " << file;
  }
  ~HeldWriteLock() {
    if (fd_ >= 0) close(fd_);
  }
  HeldWriteLock(const HeldWriteLock&) = delete;
  HeldWriteLock& operator=(const HeldWriteLock&) = delete;

  bool held() const { return held_; }

 private:
  int fd_;
  bool held_ = false;
};

}  // namespace testing_support

#endif  // TESTS_SUPPORT_HELD_WRITE_LOCK_H_
