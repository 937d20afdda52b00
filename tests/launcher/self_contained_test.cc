// Self-contained executables: they carry the REXX interpreter and its RexxUtil
// and run where neither (nor the C++ run-time) is installed, only glibc.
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
    "say left(MyLinVer(), 5) (MyUtilVersion() = SysUtilVersion())\n"
    "say RxFuncQuery('SysFileTree') RxFuncQuery('DateConv')\n";
constexpr char kUsesRexxUtilOutput[] = "Linux 1\n0 \n0\nLinux 1\n0 0\n";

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

class SelfContainedTest : public LauncherTest {
 protected:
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
  // or folder of this system mounted on a path inside the root.
  ProcessResult RunChrooted(const fs::path& root,
                            const std::vector<std::pair<fs::path, std::string>>& binds,
                            const std::vector<std::string>& command) {
    std::vector<std::string> argv = NamespacePrefix();
    argv.insert(argv.end(), {"sh", "-c",
                             "while [ \"$1\" != -- ]; do mount --bind \"$1\" \"$0/$2\" || exit 99; "
                             "shift 2; done; shift; "
                             "mount --rbind /proc \"$0/proc\" && exec chroot \"$0\" \"$@\"",
                             root.string()});
    for (const auto& [from, to] : binds) argv.insert(argv.end(), {from.string(), to});
    argv.push_back("--");
    argv.insert(argv.end(), command.begin(), command.end());
    return testing_support::RunProcess(argv, SystemPath());
  }

  ProcessResult RunInTree(const fs::path& root, const std::string& name,
                          const std::vector<std::string>& args) {
    std::vector<std::string> command = {"/app/" + name};
    command.insert(command.end(), args.begin(), args.end());
    return RunChrooted(root, {}, command);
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

  // chroot lives in the administrator's folders.
  static RunOptions SystemPath() {
    RunOptions options;
    options.env["PATH"] = "/usr/sbin:/usr/bin:/sbin:/bin";
    return options;
  }

  // How this machine lets the test make a mount namespace of its own and
  // chroot in it: in a user namespace, or as root without one (where user
  // namespaces are switched off). Empty when neither works.
  static std::vector<std::string> NamespacePrefix() {
    static const std::vector<std::string> prefix = [] {
      for (std::vector<std::string> candidate :
           {std::vector<std::string>{"unshare", "--mount", "--map-root-user"},
            std::vector<std::string>{"unshare", "--mount"}}) {
        std::vector<std::string> probe = candidate;
        probe.insert(probe.end(), {"chroot", "/", "true"});
        if (testing_support::RunProcess(probe, SystemPath()).exit_code == 0) return candidate;
      }
      return std::vector<std::string>{};
    }();
    return prefix;
  }
};

TEST_F(SelfContainedTest, RunsWhereOnlyGlibcIsInstalled) {
#ifdef PLOVER_SANITIZED
  GTEST_SKIP() << "sanitized binaries need the sanitizers' libraries besides glibc";
#endif
  if (NamespacePrefix().empty()) {
    GTEST_SKIP() << "neither unshare --mount --map-root-user nor unshare --mount works here";
  }
  const std::vector<fs::path> samples = PackSamples();
  std::vector<fs::path> files = samples;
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

  // The tree really lacks the interpreter: the same program, packed to use
  // the system's, cannot start there.
  const ProcessResult result = RunInTree(root, "dynamic", {"world"});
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
  fs::copy_file(testing_support::BinDir() / "glibc_baseline_probe", dir() / "probe");
  fs::create_directory(dir() / "scratch");
  // The test's folder is mounted on the root's /mnt.
  const auto in_root = [&](const std::vector<std::pair<fs::path, std::string>>& also,
                           const std::string& name, const std::vector<std::string>& args) {
    std::vector<std::pair<fs::path, std::string>> binds = {{dir(), "mnt"}};
    binds.insert(binds.end(), also.begin(), also.end());
    std::vector<std::string> command = {"/mnt/" + name};
    command.insert(command.end(), args.begin(), args.end());
    return RunChrooted(root, binds, command);
  };
  // The carried libtinfo needs a newer glibc: RexxUtil uses the root's own.
  ExpectSamplesRun([&](const std::string& name, const std::vector<std::string>& args) {
    return in_root({}, name, args);
  });

  ProcessResult result = in_root({}, "probe", {"/mnt/scratch"});
  EXPECT_EQ(result.out,
            "constructors ok\nexceptions ok\nrandomness ok\nthreads ok\nmemfd ok\nstat ok\n"
            "renameat2 ok\ndlopen ok\n")
      << result.err;
  EXPECT_EQ(result.exit_code, 0);

  // Without a libtinfo of the root's own, the program still runs, and a
  // function of the interpreter's RexxUtil says why it cannot be called.
  result = in_root({{"/dev/null", "lib/x86_64-linux-gnu/libtinfo.so.6"}}, "rexxutil", {});
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(
      result.err.starts_with("rexxutil: cannot load the interpreter's RexxUtil: "
                             "libtinfo.so.6: "))
      << result.err;
  EXPECT_NE(result.err.find("GLIBC_2.33"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find(", and the system has no libtinfo.so.6\n"), std::string::npos)
      << result.err;
  EXPECT_EQ(result.exit_code, 256 - 40);  // Error 40: Incorrect call to routine
  result = in_root({{"/dev/null", "lib/x86_64-linux-gnu/libtinfo.so.6"}}, "hello", {"world"});
  EXPECT_EQ(result.out, "Hello, world\n") << result.err;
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
  const ProcessResult result = Run(exe);
  EXPECT_EQ(result.out, kUsesRexxUtilOutput) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exit_code, 0);
}

TEST_F(SelfContainedTest, UsesTheCarriedInterpreterEvenBesideTheSystemsOne) {
  // The process's own memory map names every library it has open.
  const fs::path maps = PackSelfContained(
      "maps",
      "do forever\n"
      "  line = linein('/proc/self/maps')\n"
      "  if stream('/proc/self/maps', 'S') <> 'READY' then leave\n"
      "  if pos('libregina', line) + pos('libregutil', line) + pos('libtinfo', line) > 0 then\n"
      "    say subword(line, 6)\n"
      "end\n");
  ProcessResult result = Run(maps);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  std::set<std::string> mapped;
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line);) mapped.insert(line);
  EXPECT_EQ(mapped, (std::set<std::string>{"/memfd:libtinfo.so.6 (deleted)",
                                           "/memfd:libregina.so.3 (deleted)",
                                           "/memfd:libregutil.so (deleted)"}));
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
  const std::string interpreter = testing_support::ReadFile(PLOVER_SYSTEM_LIBREGINA);
  const size_t at = bytes.find(interpreter);
  ASSERT_NE(at, std::string::npos);
  bytes[at + interpreter.size() / 2] ^= 0x01;
  const fs::path damaged = Write("damaged", bytes);
  fs::permissions(damaged, fs::perms::owner_exec, fs::perm_options::add);
  ProcessResult result = Run(damaged, {"world"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, "plover: the carried libregina.so.3 is damaged\n");
}

}  // namespace
}  // namespace launcher_tests
