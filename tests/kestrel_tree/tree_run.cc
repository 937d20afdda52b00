/*
 * Runs the two converters as child processes in UTC and prepares what a test compares.
 * RunKestrelOnCopy yields the mailbox expected for one folder, and MboxPath tells where its
 * counterpart lies in the converted tree. A Listing taken before a run and another after it differ
 * if an entry was added, removed or resized.
 */
#include "tests/kestrel_tree/tree_run.h"

#include <algorithm>
#include <sstream>

#include "tests/kestrel_tree/pmmail_tree.h"

namespace kestrel_tree_test {

namespace fs = std::filesystem;

fs::path KestrelTreePath() { return testing_support::BinDir() / "kestrel-tree"; }

testing_support::ProcessResult RunKestrelTree(const fs::path& source,
                                              const std::vector<std::string>& args,
                                              const fs::path& home, long long file_size_limit) {
  std::vector<std::string> argv = {KestrelTreePath().string()};
  argv.insert(argv.end(), args.begin(), args.end());
  testing_support::RunOptions options;
  options.cwd = source;
  options.env["TZ"] = "UTC";
  options.env["HOME"] = home.string();
  options.file_size_limit = file_size_limit;
  return testing_support::RunProcess(argv, options);
}

KestrelOutput RunKestrelOnCopy(const fs::path& folder, const fs::path& work) {
  fs::create_directories(work);
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (!IsMessageFile(entry)) continue;
    const fs::path copy = work / entry.path().filename();
    // Throws if the name is already in `work`, so each call needs a fresh directory.
    fs::copy_file(entry.path(), copy);
    // The copy starts with a new time, so the original's is put back.
    fs::last_write_time(copy, entry.last_write_time());
  }
  testing_support::RunOptions options;
  options.cwd = work;
  options.env["TZ"] = "UTC";
  const auto run =
      testing_support::RunProcess({(testing_support::BinDir() / "kestrel").string()}, options);
  return {run.exit_code, testing_support::ReadFile(work / "converted.msgs"),
          testing_support::ReadFile(work / "converted.files")};
}

fs::path MboxPath(const fs::path& dest, const std::string& place) {
  fs::path path = dest;
  std::istringstream names(place);
  for (std::string name; std::getline(names, name, '/');) {
    // += extends the last name, then /= goes one level down: "Sub" turns PMMail into
    // PMMail.sbd/Sub. An empty place leaves `dest` itself.
    path += ".sbd";
    path /= name;
  }
  return path;
}

std::string Listing(const fs::path& root) {
  std::vector<std::string> lines;
  auto describe = [&](const fs::path& path) {
    const fs::file_status status = fs::symlink_status(path);
    std::ostringstream line;
    line << fs::relative(path, root).string() << " type " << static_cast<int>(status.type())
         << " mode " << static_cast<int>(status.permissions());
    // Size and time would be read through the link, and throw if it leads nowhere.
    if (!fs::is_symlink(status)) {
      if (fs::is_regular_file(status)) line << " size " << fs::file_size(path);
      line << " time " << fs::last_write_time(path).time_since_epoch().count();
    }
    lines.push_back(line.str());
  };
  describe(root);
  for (auto it = fs::recursive_directory_iterator(root); it != fs::end(it); ++it) {
    describe(it->path());
  }
  // Directory iteration has no set order, so unsorted listings of an unchanged tree could differ.
  std::sort(lines.begin(), lines.end());
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

}  // namespace kestrel_tree_test
