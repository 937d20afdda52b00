#include "platform/stderr_capture.h"

#include <unistd.h>

namespace platform {

StderrCapture::StderrCapture() {
  std::fflush(stderr);
  file_ = std::tmpfile();
  saved_ = dup(STDERR_FILENO);
  if (!file_ || saved_ < 0 || dup2(fileno(file_), STDERR_FILENO) < 0) Restore();
}

StderrCapture::~StderrCapture() {
  Restore();
  if (file_) std::fclose(file_);
}

std::string StderrCapture::Finish() {
  Restore();
  std::string text;
  if (!file_) return text;
  std::rewind(file_);
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) text.append(buffer, n);
  return text;
}

void StderrCapture::Restore() {
  if (saved_ < 0) return;
  std::fflush(stderr);
  dup2(saved_, STDERR_FILENO);
  close(saved_);
  saved_ = -1;
}

}  // namespace platform
