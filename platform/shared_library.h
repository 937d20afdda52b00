// A shared library loaded into the process at run time, and the addresses of
// its symbols.
#ifndef PLATFORM_SHARED_LIBRARY_H_
#define PLATFORM_SHARED_LIBRARY_H_

#include <string>

namespace platform {

class SharedLibrary {
 public:
  // Loads the library at `path`, resolving all its symbols now; see ok().
  explicit SharedLibrary(const std::string& path);
  ~SharedLibrary();
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  bool ok() const { return handle_ != nullptr; }
  // Why the library could not be loaded; empty when it was.
  const std::string& error() const { return error_; }
  // The address of the exported symbol `name`; nullptr when there is none
  // or the library is not loaded.
  void* Symbol(const char* name) const;

 private:
  void* handle_ = nullptr;
  std::string error_;
};

}  // namespace platform

#endif  // PLATFORM_SHARED_LIBRARY_H_
