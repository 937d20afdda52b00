// Files carried for the programs (ploverc --include), as a program reads
// them through PlvIncludedFile and the stream functions.
#include <sys/stat.h>

#include <cstdio>

#include "tests/launcher/launcher_fixture.h"

namespace launcher_tests {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// For each name in its argument: what PlvIncludedFile answers and, for a
// file, its size, its bytes (in hex, through CHARIN and again through
// LINEIN), whether a write through the name is refused, whether the bytes
// are still the same after it, and how many bytes a command reads through it.
constexpr char kReader[] =
    "do i = 1 to words(arg(1))\n"
    "  file = PlvIncludedFile(word(arg(1), i))\n"
    "  if left(file, 1) \\== '/' then do; say word(arg(1), i) file; iterate; end\n"
    "  size = stream(file, 'c', 'query size')\n"
    "  bytes = charin(file, 1, chars(file))\n"
    "  call stream file, 'c', 'close'\n"
    "  lines = ''\n"
    "  do while lines(file) > 0; lines = lines || linein(file) || '|'; end\n"
    "  call stream file, 'c', 'close'\n"
    "  written = lineout(file, 'more') charout(file, 'x', 1)\n"
    "  call stream file, 'c', 'close'\n"
    "  address system 'wc -c <' file with output stem counted.\n"
    "  say word(arg(1), i) size c2x(bytes) lines written,\n"
    "    (charin(file, 1, size) == bytes) (strip(counted.1) = size)\n"
    "  call stream file, 'c', 'close'\n"
    "end\n";

class IncludedFilesTest : public LauncherTest {
 protected:
  void SetUp() override {
    Write("data/notes.txt", "first\r\nsecond\nlast");
    std::string binary;
    for (int byte = 0; byte < 256; ++byte) binary += static_cast<char>(byte);
    Write("data/deep/table.bin", binary);
    Write("top.txt", "top\n");
    Write("reader.rexx", kReader);
  }

  // What kReader says of each file of SetUp.
  static std::string Expected(const std::string& asked, const std::string& bytes,
                              const std::string& lines) {
    std::string hex;
    for (const char c : bytes) {
      char two[3];
      std::snprintf(two, sizeof two, "%02X", static_cast<unsigned char>(c));
      hex += two;
    }
    return asked + " " + std::to_string(bytes.size()) + " " + hex + " " + lines + " 1 1 1 1\n";
  }

  // The lines LINEIN gives, each ended by '|': the interpreter ends a line at
  // LF, CR LF or a lone CR, and gives a last line without a line end too.
  static std::string Lines(const std::string& bytes) {
    std::string lines;
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
      lines += bytes[i] == '\r' || bytes[i] == '\n' ? '|' : bytes[i];
    }
    if (!bytes.empty() && bytes.back() != '\n' && bytes.back() != '\r') lines += '|';
    return lines;
  }

  std::string AllExpected() {
    const std::string notes = Read("data/notes.txt"), table = Read("data/deep/table.bin");
    return Expected("data/notes.txt", notes, Lines(notes)) +
           Expected("./data//deep/table.bin", table, Lines(table)) +
           Expected("top.txt", "top\n", "top|");
  }

  static constexpr char kAskFor[] = "data/notes.txt ./data//deep/table.bin top.txt";
};

TEST_F(IncludedFilesTest, AProgramReadsThemInEveryWayItIsPacked) {
  const Args includes = {"--include", "data/", "--include", "./top.txt"};
  struct Way {
    const char* what;
    Args args;
    Args run;
  };
  const Way ways[] = {
      {"single", {"reader.rexx"}, {kAskFor}},
      {"self-contained", {"--self-contained", "reader.rexx"}, {kAskFor}},
      {"library", {"--library", "other=top.txt", "read=reader.rexx"}, {"read", kAskFor}},
      {"self-contained library",
       {"--self-contained", "--library", "other=top.txt", "read=reader.rexx"},
       {"read", kAskFor}},
  };
  for (const Way& way : ways) {
    Args args = includes;
    args.insert(args.end(), way.args.begin(), way.args.end());
    const fs::path exe = Pack("reader", args);
    RunOptions options;
    options.env["XDG_CACHE_HOME"] = (dir() / "cache").string();
    const ProcessResult result = Run(exe, way.run, options);
    EXPECT_EQ(result.exit_code, 0) << way.what << result.err;
    EXPECT_EQ(result.out, AllExpected()) << way.what;
  }
}

TEST_F(IncludedFilesTest, AnAbsentOrDamagedFileIsAnAnswerAndTheProgramRunsOn) {
  const fs::path exe = Pack("reader", {"--include", "data", "--include", "top.txt", "reader.rexx"});
  ProcessResult result = Run(exe, {"nothing.txt data ../top.txt data/deep top.txt"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, "nothing.txt 2\ndata 2\n../top.txt 2\ndata/deep 2\n" +
                            Expected("top.txt", "top\n", "top|"));

  // One bit flipped in the bytes of data/notes.txt.
  std::string bytes = Read("reader");
  const container::Container container = container::Container::FromBytes(bytes);
  for (const container::IndexEntry& entry : container.entries()) {
    if (entry.kind == container::ResourceKind::kIncludedFile &&
        container.Load(entry.id, container::ResourceKind::kIncludedFileName) == "data/notes.txt") {
      bytes[entry.offset + 2] ^= 0x10;
    }
  }
  const fs::path damaged = Write("damaged", bytes);
  chmod(damaged.c_str(), 0755);
  result = Run(damaged, {"data/notes.txt top.txt data/notes.txt"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out,
            "data/notes.txt 23\n" + Expected("top.txt", "top\n", "top|") + "data/notes.txt 23\n");
  // An empty name is no name.
  Write("empty.rexx", "say PlvIncludedFile('') PlvIncludedFile('a' || '00'x)\n");
  EXPECT_EQ(Run(Pack("empty", {"empty.rexx"})).out, "87 87\n");

  // Both listings show each file with its size and checksum, and which is damaged.
  RunOptions info;
  info.env["PLOVER_INFO"] = "1";
  for (const ProcessResult& listed : {Run(damaged, {}, info), Ploverc({"--list", "damaged"})}) {
    EXPECT_EQ(listed.exit_code, 1);
    EXPECT_NE(listed.out.find("18  DAMAGED   included file \"data/notes.txt\", CRC-32C "),
              std::string::npos)
        << listed.out;
    EXPECT_NE(listed.out.find("14  ok        name of included file \"data/notes.txt\"\n"),
              std::string::npos)
        << listed.out;
    EXPECT_NE(listed.out.find("4  ok        included file \"top.txt\", CRC-32C 18995dbb\n"),
              std::string::npos)
        << listed.out;
  }
}

TEST_F(IncludedFilesTest, PlovercRefusesWhatCannotBeIncluded) {
  fs::create_directories(dir() / "linked");
  Write("linked/inside.txt", "x");
  fs::create_directory_symlink(dir() / "linked", dir() / "data" / "loop");
  mkfifo((dir() / "fifo").c_str(), 0600);
  Write("other/top.txt", "other");
  const std::pair<Args, int> cases[] = {
      {{"--include", "/etc/hostname"}, 2},
      {{"--include", "../x"}, 2},
      {{"--include", "a/../top.txt"}, 2},
      {{"--include", "top.txt", "--include", "./top.txt"}, 2},
      {{"--include", "reader"}, 2},  // the output itself
      {{"--include"}, 2},
      {{"--include", "missing.txt"}, 1},
      {{"--include", "fifo"}, 1},
      {{"--include", "data"}, 1},  // holds a link to a folder
  };
  Write("reader", "old");
  for (const auto& [include, status] : cases) {
    Args args = {"-o", "reader"};
    args.insert(args.end(), include.begin(), include.end());
    args.push_back("reader.rexx");
    const ProcessResult result = Ploverc(args);
    EXPECT_EQ(result.exit_code, status) << include.back() << result.err;
    EXPECT_TRUE(result.err.starts_with("ploverc: ")) << result.err;
  }
  EXPECT_EQ(Read("reader"), "old");
}

}  // namespace
}  // namespace launcher_tests
