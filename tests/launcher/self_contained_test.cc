// Self-contained executables: they carry the REXX interpreter and its RexxUtil
// and run where neither (nor the C++ run-time) is installed, only glibc.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "tests/launcher/launcher_fixture.h"

namespace launcher_tests {
namespace {

namespace fs = std::filesystem;

constexpr char kHello[] = "parse arg who\nsay 'Hello,' who\nexit 3\n";

// Regina's RexxUtil: its functions as the host registers them, and loaded by
// the interpreter itself under both module names it accepts, beside the
// packages the launcher registers itself.
constexpr char kUsesRexxUtil[] =
    "call SysSleep 0\n"
    "say left(SysLinVer(), 5) (SysUtilVersion() <> '')\n"
    "say RxFuncAdd('MyLinVer', 'RexxUtil', 'SysLinVer') RxFuncErrMsg()\n"
    "say RxFuncAdd('MyUtilVersion', 'regutil', 'SysUtilVersion')\n"
    "say RxFuncAdd('MyUtilVersion2', 'regUtil', 'SysUtilVersion')"
    " RxFuncAdd('MyUtilVersion3', 'REGUTIL', 'SysUtilVersion')\n"
    "say left(MyLinVer(), 5) (MyUtilVersion() = SysUtilVersion())\n"
    "say RxFuncQuery('SysFileTree') RxFuncQuery('DateConv')\n";
// Only the module names `regina` itself finds RexxUtil under: 'regUtil' is
// not one of them.
constexpr char kUsesRexxUtilOutput[] = "Linux 1\n0 \n0\n40 40\nLinux 1\n0 0\n";
// The interpreter's own loading of RexxUtil, before any call opened it.
constexpr char kRxFuncAddFirst[] =
    "say RxFuncAdd('MyVersion', 'RexxUtil', 'SysUtilVersion') (MyVersion() <> '')\n";

// Lists the carried libraries its process has mapped, after a call of the
// interpreter's RexxUtil when its argument is "util".
constexpr char kShowMappedLibraries[] =
    "if arg(1) = 'util' then call SysUtilVersion\n"
    "do forever\n"
    "  line = linein('/proc/self/maps')\n"
    "  if stream('/proc/self/maps', 'S') <> 'READY' then leave\n"
    "  if pos('libregina', line) + pos('regutil', line) + pos('libtinfo', line) > 0 then\n"
    "    say subword(line, 6)\n"
    "end\n";

#ifdef PLOVER_GLIBC_BASELINE
// A glibc version ("2.17") as numbers, for comparing.
std::vector<int> VersionNumbers(const std::string& version) {
  std::vector<int> numbers;
  std::istringstream parts(version);
  for (std::string part; std::getline(parts, part, '.');) numbers.push_back(std::stoi(part));
  return numbers;
}

// The glibc versions that the loader must find for `file` to start, as its
// version references list them.
std::set<std::string> GlibcVersionsNeeded(const fs::path& file) {
  ProcessResult dumped = testing_support::RunProcess({"objdump", "-p", file.string()});
  EXPECT_EQ(dumped.exit_code, 0) << file << dumped.err;
  std::set<std::string> versions;
  std::istringstream lines(dumped.out.substr(dumped.out.find("Version References:")));
  for (std::string line; std::getline(lines, line);) {
    if (const size_t at = line.find(" GLIBC_"); at != std::string::npos) {
      versions.insert(line.substr(at + 7));
    }
  }
  return versions;
}
#endif

class SelfContainedTest : public LauncherTest {
 protected:
  // Runs `exe` with `cache` as the user's cache folder (XDG_CACHE_HOME).
  ProcessResult RunKept(const fs::path& exe, const fs::path& cache,
                        const std::vector<std::string>& args = {}) {
    RunOptions options;
    options.env["XDG_CACHE_HOME"] = cache.string();
    return Run(exe, args, options);
  }

  // The one folder of kept copies in `cache`.
  static fs::path KeptSetFolder(const fs::path& cache) {
    const std::set<std::string> sets = Entries(cache / "plover");
    EXPECT_EQ(sets.size(), 1U);
    return sets.empty() ? fs::path() : fs::canonical(cache / "plover" / *sets.begin());
  }

  static std::set<std::string> KeptLibraries(const fs::path& set) {
    return {(set / "libregina.so.3").string(), (set / "regutil").string(),
            (set / "libtinfo.so.6").string()};
  }

  // The three libraries, each from a memory file of its own.
  static std::set<std::string> InMemory() {
    return {"/memfd:libtinfo.so.6 (deleted)", "/memfd:libregina.so.3 (deleted)",
            "/memfd:libregutil.so (deleted)"};
  }

  static std::set<std::string> Mapped(const std::string& out) {
    std::set<std::string> mapped;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) mapped.insert(line);
    return mapped;
  }

  static std::set<std::string> Entries(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      names.insert(it->path().filename().string());
    }
    return names;
  }

  // Every path below `folder` with its type and mode, owner, size and time of
  // last write: what a run must leave as it found it.
  static std::string Listing(const fs::path& folder) {
    std::string listing;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      struct stat info {};
      lstat(it->path().c_str(), &info);
      listing += it->path().string() + " " + std::to_string(info.st_mode) + " " +
                 std::to_string(info.st_uid) + " " + std::to_string(info.st_size) + " " +
                 std::to_string(info.st_mtim.tv_sec) + "\n";
    }
    return listing;
  }

  // Writes `bytes` at `at` of an existing file, whatever its mode.
  static void Overwrite(const fs::path& file, size_t at, const std::string& bytes) {
    const fs::perms before = fs::status(file).permissions();
    fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
    std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(static_cast<std::streamoff>(at));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    fs::permissions(file, before);
  }

  static std::multiset<std::string> Lines(const std::string& text) {
    std::multiset<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.insert(line);
    return lines;
  }

  fs::path PackSelfContained(const std::string& out, const std::string& source) {
    Write(out + ".rexx", source);
    return Pack(out, {"--self-contained", out + ".rexx"});
  }

  // A root file system holding glibc's shared libraries (the files of the
  // libc6 package) and nothing else but the given executables in /app.
  fs::path GlibcOnlyTree(const std::vector<fs::path>& executables) {
    fs::path root = dir() / "root";
    ProcessResult listed = testing_support::RunProcess({"dpkg-query", "-L", "libc6"});
    EXPECT_EQ(listed.exit_code, 0) << listed.err;
    std::istringstream lines(listed.out);
    for (std::string line; std::getline(lines, line);) {
      const fs::path file(line);
      const std::string name = file.filename().string();
      const bool shared_library = name.find(".so") != std::string::npos;
      if (!shared_library || !fs::is_regular_file(file) || line.find("/gconv/") != line.npos) {
        continue;
      }
      fs::create_directories(root / file.relative_path().parent_path());
      fs::copy_file(file, root / file.relative_path(), fs::copy_options::overwrite_existing);
    }
    fs::create_directories(root / "proc");
    fs::create_directories(root / "app");
    for (const fs::path& exe : executables) {
      fs::copy_file(exe, root / "app" / exe.filename());
    }
    return root;
  }

  // Runs `command` chrooted into `root`, in a mount namespace of its own
  // holding /proc (the launcher reads its own file through /proc/self/exe and
  // opens its libraries through /proc/self/fd) and each of `binds`: a file
  // or folder of this system mounted on a path inside the root. `env` is
  // added to the command's environment.
  ProcessResult RunChrooted(const fs::path& root,
                            const std::vector<std::pair<fs::path, std::string>>& binds,
                            const std::vector<std::string>& command,
                            const std::map<std::string, std::string>& env = {}) {
    std::vector<std::string> argv = NamespacePrefix();
    argv.insert(argv.end(), {"sh", "-c",
                             "while [ \"$1\" != -- ]; do mount --bind \"$1\" \"$0/$2\" || exit 99; "
                             "shift 2; done; shift; "
                             "mount --rbind /proc \"$0/proc\" && exec chroot \"$0\" \"$@\"",
                             root.string()});
    for (const auto& [from, to] : binds) argv.insert(argv.end(), {from.string(), to});
    argv.emplace_back("--");
    argv.insert(argv.end(), command.begin(), command.end());
    RunOptions options = SystemPath();
    options.env.insert(env.begin(), env.end());
    return testing_support::RunProcess(argv, options);
  }

  // Runs /app/NAME inside `root`. With `cache`, the launcher keeps its copies
  // in that folder of the tree.
  ProcessResult RunInTree(const fs::path& root, const std::string& name,
                          const std::vector<std::string>& args, const std::string& cache = "") {
    std::vector<std::string> command = {"/app/" + name};
    command.insert(command.end(), args.begin(), args.end());
    std::map<std::string, std::string> env;
    if (!cache.empty()) env["XDG_CACHE_HOME"] = cache;
    return RunChrooted(root, {}, command, env);
  }

  // The programs that show a self-contained executable at work, in both
  // modes: hello, rexxutil (the interpreter's RexxUtil) and a library of
  // both with a third that calls the first.
  std::vector<fs::path> PackSamples() {
    const fs::path hello = PackSelfContained("hello", kHello);
    const fs::path rexxutil = PackSelfContained("rexxutil", kUsesRexxUtil);
    Write("help.txt", "The help.\n");
    Write("caller.rexx", "call hello 'friend'\nsay 'result' result\n");
    const fs::path library =
        Pack("library", {"--self-contained", "--library", "--help-text", "help.txt",
                         "hello=hello.rexx", "util=rexxutil.rexx", "caller=caller.rexx"});
    return {hello, rexxutil, library};
  }

  using Runner = std::function<ProcessResult(const std::string&, const std::vector<std::string>&)>;

  // What the samples do, each run by `run` (its file name, its arguments).
  static void ExpectSamplesRun(const Runner& run) {
    ProcessResult result = run("hello", {"world"});
    EXPECT_EQ(result.out, "Hello, world\n") << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exit_code, 3);

    result = run("rexxutil", {});
    EXPECT_EQ(result.out, kUsesRexxUtilOutput) << result.err;
    EXPECT_EQ(result.exit_code, 0);

    result = run("library", {"UTIL"});
    EXPECT_EQ(result.out, kUsesRexxUtilOutput) << result.err;
    result = run("library", {"hello", "there"});
    EXPECT_EQ(result.out, "Hello,  there\n") << result.err;
    EXPECT_EQ(result.exit_code, 3);
    // A program of the library calls another one by name.
    result = run("library", {"caller"});
    EXPECT_EQ(result.out, "Hello, friend\nresult 3\n") << result.err;
    EXPECT_EQ(result.exit_code, 0);
  }

  // A Debian 11 root file system (glibc 2.31): the one PLOVER_DEBIAN11_ROOT
  // names, or else one made once with debootstrap from the Debian archive and
  // kept for the next run. Empty, saying why in *why, when there is none and
  // none can be made here.
  static fs::path Debian11Root(std::string* why) {
    if (const char* given = std::getenv("PLOVER_DEBIAN11_ROOT"); given && *given) return given;
    fs::path kept = "/var/tmp/plover-debian11-root";
    if (fs::exists(kept / "etc" / "debian_version")) return kept;
    if (geteuid() != 0) {
      *why = "no Debian 11 root in " + kept.string() + ", and making one needs root";
      return {};
    }
    if (testing_support::RunProcess({"sh", "-c", "command -v debootstrap"}, SystemPath())
            .exit_code != 0) {
      *why = "no Debian 11 root in " + kept.string() + ", and debootstrap is not installed";
      return {};
    }
    // Made under a name of its own, so that two runs at once never share a
    // half-made root.
    const fs::path making = kept.string() + ".making-" + std::to_string(getpid());
    RunOptions options = SystemPath();
    options.timeout = std::chrono::minutes(10);
    const ProcessResult made = testing_support::RunProcess(
        {"sh", "-c", "exec debootstrap \"$@\"", "debootstrap", "--variant=minbase", "bullseye",
         making.string(), "http://deb.debian.org/debian"},
        options);
    std::error_code ignored;
    if (made.exit_code != 0) {
      fs::remove_all(making, ignored);
      *why = "debootstrap could not make a Debian 11 root (status " +
             std::to_string(made.exit_code) + "): " + made.err.substr(0, 300);
      return {};
    }
    fs::rename(making, kept, ignored);
    fs::remove_all(making, ignored);  // another run's root came first
    return kept;
  }
};

TEST_F(SelfContainedTest, RunsWhereOnlyGlibcIsInstalled) {
#ifdef PLOVER_SANITIZED
  GTEST_SKIP() << "sanitized binaries need the sanitizers' libraries besides glibc";
#endif
  if (NamespacePrefix().empty()) {
    GTEST_SKIP() << "neither unshare --mount --map-root-user nor unshare --mount works here";
  }
  std::vector<fs::path> files = PackSamples();
  files.push_back(PackSelfContained("alias", kRxFuncAddFirst));
  files.push_back(PackProgram("dynamic", kHello));
  const fs::path root = GlibcOnlyTree(files);
  for (const char* absent : {"libregina", "libstdc++", "libtinfo", "libregutil"}) {
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
      EXPECT_EQ(entry.path().filename().string().find(absent), std::string::npos) << entry;
    }
  }
  ExpectSamplesRun([&](const std::string& name, const std::vector<std::string>& args) {
    return RunInTree(root, name, args);
  });

  ProcessResult result;
  // The same from kept copies: the interpreter finds libregutil.so beside
  // itself when the program asks it for RexxUtil.
  fs::create_directory(root / "cache");
  for (int start = 0; start < 2; ++start) {
    result = RunInTree(root, "rexxutil", {}, "/cache");
    EXPECT_EQ(result.out, kUsesRexxUtilOutput) << result.err;
    EXPECT_EQ(result.exit_code, 0);
    for (const char* cache : {"", "/cache"}) {
      result = RunInTree(root, "alias", {}, cache);
      EXPECT_EQ(result.out, "0 1\n") << cache << result.err;
    }
  }
  EXPECT_EQ(Entries(root / "cache" / "plover").size(), 1U);

  // The tree really lacks the interpreter: the same program, packed to use
  // the system's, cannot start there.
  result = RunInTree(root, "dynamic", {"world"});
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(result.err.starts_with("plover: cannot load the REXX interpreter: libregina.so.3: "))
      << result.err;
  EXPECT_EQ(result.exit_code, 1);
}

TEST_F(SelfContainedTest, BindsNoGlibcNewerThanTheBaseline) {
#ifndef PLOVER_GLIBC_BASELINE
  GTEST_SKIP() << "this build binds the build machine's glibc (sanitizers, or not x86-64)";
#else
  // What a self-contained executable needs before its first clause, and the
  // interpreter's RexxUtil (libtinfo, which RexxUtil alone needs, may be the
  // target's own: it is not held to the baseline).
  const fs::path files[] = {
      testing_support::BinDir() / "plover",
      PackSelfContained("hello", kHello),
      testing_support::BinDir() / "glibc_baseline_probe",
      PLOVER_SYSTEM_LIBREGINA,
      PLOVER_SYSTEM_LIBREGUTIL,
  };
  const std::vector<int> baseline = VersionNumbers(PLOVER_GLIBC_BASELINE);
  for (const fs::path& file : files) {
    const std::set<std::string> versions = GlibcVersionsNeeded(file);
    EXPECT_TRUE(versions.contains("2.2.5")) << file;
    for (const std::string& version : versions) {
      EXPECT_LE(VersionNumbers(version), baseline)
          << file << " needs GLIBC_" << version << ", newer than " << PLOVER_GLIBC_BASELINE
          << " (objdump -T names the symbol; bind an older version of it in "
             "platform/glibc_baseline_posix.cc)";
    }
  }
#endif
}

TEST_F(SelfContainedTest, RunsOnAnOlderGlibc) {
#ifndef PLOVER_GLIBC_BASELINE
  GTEST_SKIP() << "this build binds the build machine's glibc (sanitizers, or not x86-64)";
#endif
  if (NamespacePrefix().empty()) {
    GTEST_SKIP() << "neither unshare --mount --map-root-user nor unshare --mount works here";
  }
  std::string why;
  const fs::path root = Debian11Root(&why);
  if (root.empty()) GTEST_SKIP() << why;
  ASSERT_TRUE(testing_support::ReadFile(root / "etc" / "debian_version").starts_with("11."))
      << root;
  PackSamples();
  PackSelfContained("alias", kRxFuncAddFirst);
  fs::copy_file(testing_support::BinDir() / "glibc_baseline_probe", dir() / "probe");
  fs::create_directory(dir() / "scratch");
  // The test's folder is mounted on the root's /mnt. The libraries are kept
  // in /mnt/cache, or else (with a home that does not exist) run from memory.
  const std::vector<std::pair<fs::path, std::string>> no_terminfo = {
      {"/dev/null", "lib/x86_64-linux-gnu/libtinfo.so.6"}};
  const auto in_root = [&](bool kept, const std::vector<std::pair<fs::path, std::string>>& also,
                           const std::string& name, const std::vector<std::string>& args) {
    std::vector<std::pair<fs::path, std::string>> binds = {{dir(), "mnt"}};
    binds.insert(binds.end(), also.begin(), also.end());
    std::vector<std::string> command = {"/mnt/" + name};
    command.insert(command.end(), args.begin(), args.end());
    std::map<std::string, std::string> env = {{"HOME", "/nonexistent"}};
    if (kept) env["XDG_CACHE_HOME"] = "/mnt/cache";
    return RunChrooted(root, binds, command, env);
  };

  ProcessResult result = in_root(false, {}, "probe", {"/mnt/scratch"});
  EXPECT_EQ(result.out,
            "constructors ok\nexceptions ok\nrandomness ok\nthreads ok\nthread-exits ok\n"
            "memfd ok\nstat ok\nrenameat2 ok\ndlopen ok\n")
      << result.err;
  EXPECT_EQ(result.exit_code, 0);

  // The first kept start makes the copies, the second uses them.
  for (const bool kept : {false, true, true}) {
    // The carried libtinfo needs a newer glibc: RexxUtil uses the root's own.
    ExpectSamplesRun([&](const std::string& name, const std::vector<std::string>& args) {
      return in_root(kept, {}, name, args);
    });
    result = in_root(kept, {}, "alias", {});
    EXPECT_EQ(result.out, "0 1\n") << kept << result.err;

    // Without a libtinfo of the root's own, the program still runs, and a
    // function of the interpreter's RexxUtil says why it cannot be called.
    result = in_root(kept, no_terminfo, "rexxutil", {});
    EXPECT_EQ(result.out, "") << kept;
    EXPECT_TRUE(result.err.starts_with("rexxutil: cannot load the interpreter's RexxUtil: "))
        << kept << result.err;
    EXPECT_NE(result.err.find("GLIBC_2.33"), std::string::npos) << kept << result.err;
    EXPECT_EQ(result.exit_code, 256 - 40) << kept;  // Error 40: Incorrect call to routine
    result = in_root(kept, no_terminfo, "hello", {"world"});
    EXPECT_EQ(result.out, "Hello, world\n") << kept << result.err;
  }
  EXPECT_EQ(Entries(dir() / "cache" / "plover").size(), 1U);
}

TEST_F(SelfContainedTest, ProbeOfTheGlibcBaselineHoldsHere) {
  fs::create_directory(dir() / "scratch");
  const ProcessResult result =
      Run(testing_support::BinDir() / "glibc_baseline_probe", {(dir() / "scratch").string()});
  EXPECT_EQ(result.out.find("FAILED"), std::string::npos) << result.out;
  EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
}

TEST_F(SelfContainedTest, TheSystemsTerminfoStandsInForACarriedOneThatCannotBeOpened) {
  // As on a glibc older than the carried libtinfo needs: the loader refuses
  // it (here an executable, which no loader opens as a library).
  fs::create_directory(dir() / "runtime");
  fs::copy_file(PLOVER_SYSTEM_LIBREGINA, dir() / "runtime" / "libregina.so.3");
  fs::copy_file(PLOVER_SYSTEM_LIBREGUTIL, dir() / "runtime" / "libregutil.so");
  fs::copy_file(testing_support::BinDir() / "plover", dir() / "runtime" / "libtinfo.so.6");
  Write("rexxutil.rexx", kUsesRexxUtil);
  const fs::path exe =
      Pack("rexxutil", {"--self-contained", "--runtime", "runtime", "rexxutil.rexx"});
  // From memory files (no home to keep copies in), and from kept copies,
  // made by the first start and used by the second.
  for (const char* cache : {"", "cache", "cache"}) {
    RunOptions options;
    options.env["HOME"] = "/nonexistent";
    if (*cache) options.env["XDG_CACHE_HOME"] = (dir() / cache).string();
    const ProcessResult result = Run(exe, {}, options);
    EXPECT_EQ(result.out, kUsesRexxUtilOutput) << cache << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exit_code, 0);
  }
  EXPECT_EQ(Entries(dir() / "cache" / "plover").size(), 1U);
}

TEST_F(SelfContainedTest, KeepsCopiesOfItsLibrariesAndOpensRexxUtilWhenCalled) {
  const fs::path maps = PackSelfContained("maps", kShowMappedLibraries);
  const fs::path cache = dir() / "cache";
  ProcessResult result = RunKept(maps, cache);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  const fs::path set = KeptSetFolder(cache);
  // Only the interpreter is opened at start, from its kept copy.
  EXPECT_EQ(Mapped(result.out), (std::set<std::string>{(set / "libregina.so.3").string()}));
  EXPECT_EQ(fs::status(cache / "plover").permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(set).permissions(), fs::perms::owner_all);
  // Each copy holds the bytes the container carries.
  const container::Container container = container::Container::FromBytes(Read("maps"));
  for (const auto& [id, library] : {std::pair<uint16_t, const char*>{1002, "libregina.so.3"},
                                    {1003, "regutil"},
                                    {1001, "libtinfo.so.6"}}) {
    EXPECT_EQ(testing_support::ReadFile(set / library), container.Load(id).value_or("")) << library;
    EXPECT_EQ(fs::status(set / library).permissions(),
              fs::perms::owner_read | fs::perms::owner_exec)
        << library;
  }

  // RexxUtil comes from the same folder when the program calls it; a second
  // start uses the copies as they are.
  result = RunKept(maps, cache, {"util"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(Mapped(result.out), KeptLibraries(set));
  EXPECT_EQ(Entries(cache / "plover"), (std::set<std::string>{set.filename().string()}));
}

TEST_F(SelfContainedTest, AKeptCopyThatChangedIsMadeAgain) {
  const fs::path maps = PackSelfContained("maps", kShowMappedLibraries);
  const fs::path cache = dir() / "cache";
  ASSERT_EQ(RunKept(maps, cache).exit_code, 0);
  const fs::path set = KeptSetFolder(cache);
  const fs::path interpreter = set / "libregina.so.3";
  const std::string original = testing_support::ReadFile(interpreter);
  const std::pair<std::string, std::function<void()>> damages[] = {
      {"one byte written", [&] { Overwrite(interpreter, original.size() / 2, "\x01"); }},
      {"cut short",
       [&] {
         // (Kept read-only: only root could cut it as it is.)
         fs::permissions(interpreter, fs::perms::owner_write, fs::perm_options::add);
         fs::resize_file(interpreter, original.size() / 2);
         fs::permissions(interpreter, fs::perms::owner_write, fs::perm_options::remove);
       }},
      {"writable",
       [&] { fs::permissions(interpreter, fs::perms::owner_write, fs::perm_options::add); }},
      {"removed", [&] { fs::remove(set / "libtinfo.so.6"); }},
      {"a link in its place",
       [&] {
         fs::remove(interpreter);
         fs::create_symlink(PLOVER_SYSTEM_LIBREGINA, interpreter);
       }},
  };
  for (const auto& [damage, apply] : damages) {
    apply();
    const ProcessResult result = RunKept(maps, cache, {"util"});
    EXPECT_EQ(result.exit_code, 0) << damage << result.err;
    EXPECT_EQ(Mapped(result.out), KeptLibraries(set)) << damage;
    EXPECT_EQ(testing_support::ReadFile(interpreter), original) << damage;
    EXPECT_FALSE(fs::is_symlink(interpreter)) << damage;
    EXPECT_EQ(fs::status(interpreter).permissions(), fs::perms::owner_read | fs::perms::owner_exec)
        << damage;
    EXPECT_EQ(Entries(cache / "plover"), (std::set<std::string>{set.filename().string()}))
        << damage;
  }
}

TEST_F(SelfContainedTest, WhatIsNotThisUsersAloneIsLeftAndTheLibrariesRunFromMemory) {
  const fs::path maps = PackSelfContained("maps", kShowMappedLibraries);
  const fs::path made = dir() / "made";
  ASSERT_EQ(RunKept(maps, made).exit_code, 0);
  const std::string set_name = KeptSetFolder(made).filename().string();
  struct Case {
    std::string what;
    std::function<void(const fs::path& cache)> arrange;
    bool needs_root;
  };
  const Case cases[] = {
      {"the set a link to a good copy",
       [&](const fs::path& cache) {
         fs::create_directories(cache / "plover");
         fs::create_directory_symlink(made / "plover" / set_name, cache / "plover" / set_name);
       },
       false},
      {"the cache folder a link",
       [&](const fs::path& cache) {
         fs::create_directories(cache);
         fs::create_directory_symlink(made / "plover", cache / "plover");
       },
       false},
      {"the set writable by others",
       [&](const fs::path& cache) {
         fs::create_directories(cache);
         fs::copy(made / "plover", cache / "plover", fs::copy_options::recursive);
         fs::permissions(cache / "plover" / set_name, fs::perms::all);
       },
       false},
      {"the set another user's",
       [&](const fs::path& cache) {
         fs::create_directories(cache);
         fs::copy(made / "plover", cache / "plover", fs::copy_options::recursive);
         ASSERT_EQ(chown((cache / "plover" / set_name).c_str(), 65534, 65534), 0);
       },
       true},
  };
  int n = 0;
  for (const Case& c : cases) {
    if (c.needs_root && geteuid() != 0) continue;
    const fs::path cache = dir() / ("cache" + std::to_string(++n));
    c.arrange(cache);
    const std::string before = Listing(cache);
    const ProcessResult result = RunKept(maps, cache, {"util"});
    EXPECT_EQ(result.exit_code, 0) << c.what << result.err;
    EXPECT_EQ(Mapped(result.out), InMemory()) << c.what;
    EXPECT_EQ(Listing(cache), before) << c.what;
  }
}

TEST_F(SelfContainedTest, WithoutAPlaceForCopiesTheLibrariesRunFromMemory) {
  const fs::path maps = PackSelfContained("maps", kShowMappedLibraries);
  const fs::path home = dir() / "home";
  fs::create_directories(home);
  // A read-only home: root writes anywhere, so root's is a read-only mount.
  std::vector<std::string> argv = {maps.string(), "util"};
  if (geteuid() == 0) {
    if (NamespacePrefix().empty()) GTEST_SKIP() << "no mount namespace for a read-only home";
    const std::string read_only =
        R"(mount --bind "$0" "$0" && mount -o remount,ro,bind "$0" "$0" && exec "$1" util)";
    argv = NamespacePrefix();
    argv.insert(argv.end(), {"sh", "-c", read_only, home.string(), maps.string()});
  } else {
    fs::permissions(home, fs::perms::owner_read | fs::perms::owner_exec);
  }
  RunOptions options;
  options.cwd = dir();
  options.env["HOME"] = home.string();
  ProcessResult result = testing_support::RunProcess(argv, options);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(Mapped(result.out), InMemory());
  EXPECT_EQ(Entries(home), std::set<std::string>{});

  // No home at all: no HOME, and an account whose home does not exist.
  if (geteuid() != 0) GTEST_SKIP() << "running as an account without a home needs root";
  fs::permissions(dir(), fs::perms(0755));
  options.env["HOME"] = "";
  result = testing_support::RunProcess({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                        "--clear-groups", "--", maps.string(), "util"},
                                       options);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(Mapped(result.out), InMemory());
}

TEST_F(SelfContainedTest, CommandsSeeTheEnvironmentTheLauncherGot) {
  // Nothing the launcher sets for itself (REGINA_OPTIONS for the interpreter)
  // reaches a command, through the CMD environment or the interpreter's own.
  const std::string program = "'env'\naddress system 'env'\n";
  for (const fs::path& exe :
       {PackProgram("plain", program), PackSelfContained("carried", program)}) {
    for (const std::map<std::string, std::string>& env :
         {std::map<std::string, std::string>{},
          std::map<std::string, std::string>{{"REGINA_OPTIONS", "FAST_LINES_BIF_DEFAULT"}}}) {
      RunOptions options;
      options.env = env;
      options.env["HOME"] = dir().string();
      ProcessResult result = Run(exe, {}, options);
      EXPECT_EQ(result.exit_code, 0) << result.err;
      // Both commands print what env prints when a shell starts it.
      const std::string direct = Run("/bin/sh", {"-c", "env"}, options).out;
      EXPECT_EQ(Lines(result.out), Lines(direct + direct)) << exe << " " << env.size();
    }
  }
}

TEST_F(SelfContainedTest, CarriesTheLibrariesAsResourcesOfTheirOwn) {
  const fs::path hello = PackSelfContained("hello", kHello);
  ProcessResult listed = Ploverc({"--list", hello.string()});
  EXPECT_EQ(listed.exit_code, 0) << listed.err;
  std::istringstream lines(listed.out);
  std::string heading;
  std::getline(lines, heading);
  std::map<unsigned, std::string> contents;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    unsigned id = 0, size = 0;
    std::string checksum, content;
    fields >> id >> size >> checksum;
    std::getline(fields >> std::ws, content);
    contents[id] = checksum + " " + content.substr(0, content.find(','));
  }
  EXPECT_EQ(contents, (std::map<unsigned, std::string>{
                          {1, "ok program image"},
                          {1001, "ok shared library libtinfo.so.6"},
                          {1002, "ok shared library libregina.so.3"},
                          {1003, "ok shared library libregutil.so"},
                      }));

  // A raw resource cannot take a carried library's id, and a runtime folder
  // without the libraries is refused; the old output stays.
  Write("lib.bin", "bytes");
  Write("empty/README", "");
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"-o", "hello", "--self-contained", "--resource", "1002=lib.bin"},
       "ploverc: resource 1002 is taken by libregina.so.3 in a self-contained executable\n"},
      {{"-o", "hello", "--runtime", "empty", "hello.rexx"},
       "ploverc: empty/libtinfo.so.6: cannot open"},
      {{"-o", "hello", "--runtime", "empty/README", "hello.rexx"}, "ploverc: empty/README/"},
  };
  const std::string before = Read("hello");
  for (const auto& [args, err] : cases) {
    ProcessResult result = Ploverc(args);
    EXPECT_EQ(result.exit_code, 1) << err;
    EXPECT_TRUE(result.err.starts_with(err)) << result.err;
  }
  EXPECT_EQ(Read("hello"), before);
  EXPECT_EQ(Ploverc({"--list", "hello", "--self-contained"}).exit_code, 2);
}

TEST_F(SelfContainedTest, ABrokenCarriedInterpreterIsReportedNotReplaced) {
  // The program image of a plain container, with a carried "interpreter"
  // that is not one: the launcher says so and never takes the system's.
  Write("image.tok", Image(kHello));
  Write("text.so", "not a library");
  const std::pair<std::string, std::string> cases[] = {
      {dir() / "text.so", "plover: cannot load the carried REXX interpreter: libregina.so.3: "},
      {PLOVER_SYSTEM_LIBTINFO,
       "plover: cannot load the carried REXX interpreter: the interpreter's library has no "
       "RexxStart\n"},
  };
  for (const auto& [library, err] : cases) {
    const fs::path exe = Pack("broken", {"--resource", "1=image.tok", "1002=" + library});
    ProcessResult result = Run(exe, {"world"});
    EXPECT_EQ(result.exit_code, 1) << library;
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.starts_with(err)) << result.err;
  }

  // One byte changed inside the carried interpreter: its checksum fails.
  PackSelfContained("damaged", kHello);
  std::string bytes = Read("damaged");
  const container::Container container = container::Container::FromBytes(bytes);
  for (const container::IndexEntry& entry : container.entries()) {
    if (entry.id == 1002) bytes[entry.offset + entry.size / 2] ^= 0x01;
  }
  const fs::path damaged = Write("damaged", bytes);
  fs::permissions(damaged, fs::perms::owner_exec, fs::perm_options::add);
  // Whether the copy is being kept or goes into memory: nothing runs.
  for (const fs::path& cache : {dir() / "cache", fs::path("/dev/null/none")}) {
    ProcessResult result = RunKept(damaged, cache, {"world"});
    EXPECT_EQ(result.exit_code, 1) << cache;
    EXPECT_EQ(result.err, "plover: the carried libregina.so.3 is damaged\n") << cache;
  }
  EXPECT_EQ(Entries(dir() / "cache" / "plover"), std::set<std::string>{});
}

}  // namespace
}  // namespace launcher_tests
