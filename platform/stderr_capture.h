// Collects what the process writes to its standard error for a while: the
// interpreter reports errors there, and a caller may want them in its own
// words.
#ifndef PLATFORM_STDERR_CAPTURE_H_
#define PLATFORM_STDERR_CAPTURE_H_

#include <cstdio>
#include <string>

namespace platform {

// From construction on, descriptor 2 goes to a temporary file; Finish() (or
// the destructor) puts the old standard error back. When the capture cannot
// be set up, standard error stays as it is and Finish() gives "".
class StderrCapture {
 public:
  StderrCapture();
  ~StderrCapture();
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // Puts standard error back and returns what was written meanwhile.
  std::string Finish();

 private:
  void Restore();
  std::FILE* file_ = nullptr;
  int saved_ = -1;
};

}  // namespace platform

#endif  // PLATFORM_STDERR_CAPTURE_H_
