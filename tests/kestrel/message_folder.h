// A scratch folder of PMMail message files that kestrel is run in, with the
// verbs the kestrel tests share: add messages with a last-write time, run the
// program plainly or look at its output files.
#ifndef TESTS_KESTREL_MESSAGE_FOLDER_H_
#define TESTS_KESTREL_MESSAGE_FOLDER_H_

#include <filesystem>
#include <string>
#include <string_view>

#include "tests/support/line_model.h"
#include "tests/support/run_process.h"

namespace kestrel_test {

// A last-write time in UTC; the program runs with TZ=UTC, so it sees these.
struct Stamp {
  int year = 2004;
  unsigned month = 1;
  unsigned day = 5;
  int hour = 21;
  int minute = 40;
};

std::filesystem::path KestrelPath();
std::filesystem::path FixtureDir();  // tests/kestrel/fixtures in the source tree
using testing_support::ReadFile;
void SetLastWrite(const std::filesystem::path& path, const Stamp& stamp);

// The number of bytes the copy reads from a message file at a time.
size_t ProgramBlockSize();

class MessageFolder {
 public:
  const std::filesystem::path& path() const { return dir_.path(); }

  // Writes a message file (or any file) below the folder.
  std::filesystem::path Add(const std::string& name, const std::string& bytes,
                            const Stamp& stamp = {});
  // Makes a name that is listed as a file but cannot be opened for reading,
  // also by root: a Unix socket.
  void AddUnreadable(const std::string& name) const;
  // Copies a fixture folder of tests/kestrel/fixtures into this one.
  void CopyFixture(const std::string& fixture) const;

  // Runs kestrel in the folder without a terminal.
  testing_support::ProcessResult Run(testing_support::RunOptions options = {}) const;

  std::string Mailbox() const { return dir_.Read("converted.msgs"); }
  std::string List() const { return dir_.Read("converted.files"); }

 private:
  testing_support::ScratchDir dir_;
};

}  // namespace kestrel_test

#endif  // TESTS_KESTREL_MESSAGE_FOLDER_H_
