// Self-contained executables: they carry the REXX interpreter and its RexxUtil
// and run where neither (nor the C++ run-time) is installed, only glibc.
#include <unistd.h>

#include <fstream>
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

  // Runs /app/NAME inside `root`, with /proc (the launcher reads its own file
  // through /proc/self/exe and opens its libraries through /proc/self/fd).
  ProcessResult RunInTree(const fs::path& root, const std::string& name,
                          const std::vector<std::string>& args) {
    std::vector<std::string> argv = NamespacePrefix();
    argv.insert(argv.end(),
                {"sh", "-c", "mount --rbind /proc \"$0/proc\" && exec chroot \"$0\" \"$@\"",
                 root.string(), "/app/" + name});
    argv.insert(argv.end(), args.begin(), args.end());
    return testing_support::RunProcess(argv, SystemPath());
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
  const fs::path hello = PackSelfContained("hello", kHello);
  const fs::path rexxutil = PackSelfContained("rexxutil", kUsesRexxUtil);
  const fs::path dynamic = PackProgram("dynamic", kHello);
  Write("help.txt", "The help.\n");
  Write("caller.rexx", "call hello 'friend'\nsay 'result' result\n");
  const fs::path library =
      Pack("library", {"--self-contained", "--library", "--help-text", "help.txt",
                       "hello=hello.rexx", "util=rexxutil.rexx", "caller=caller.rexx"});
  const fs::path root = GlibcOnlyTree({hello, rexxutil, dynamic, library});
  for (const char* absent : {"libregina", "libstdc++", "libtinfo", "libregutil"}) {
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
      EXPECT_EQ(entry.path().filename().string().find(absent), std::string::npos) << entry;
    }
  }

  ProcessResult result = RunInTree(root, "hello", {"world"});
  EXPECT_EQ(result.out, "Hello, world\n") << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exit_code, 3);

  result = RunInTree(root, "rexxutil", {});
  EXPECT_EQ(result.out, kUsesRexxUtilOutput) << result.err;
  EXPECT_EQ(result.exit_code, 0);

  result = RunInTree(root, "library", {"UTIL"});
  EXPECT_EQ(result.out, kUsesRexxUtilOutput) << result.err;
  result = RunInTree(root, "library", {"hello", "there"});
  EXPECT_EQ(result.out, "Hello,  there\n") << result.err;
  EXPECT_EQ(result.exit_code, 3);
  // A program of the library calls another one by name.
  result = RunInTree(root, "library", {"caller"});
  EXPECT_EQ(result.out, "Hello, friend\nresult 3\n") << result.err;
  EXPECT_EQ(result.exit_code, 0);

  // The tree really lacks the interpreter: the same program, packed to use
  // the system's, cannot start there.
  result = RunInTree(root, "dynamic", {"world"});
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(result.err.starts_with("plover: cannot load the REXX interpreter: libregina.so.3: "))
      << result.err;
  EXPECT_EQ(result.exit_code, 1);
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
