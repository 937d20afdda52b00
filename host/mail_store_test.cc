#include "host/mail_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/support/line_model.h"

namespace host {
namespace {

// A message read in pieces of `piece` bytes, failing with `error` after
// `fail_after` bytes when that is set.
class StringSource final : public ByteSource {
 public:
  StringSource(std::string bytes, size_t piece, size_t fail_after = std::string::npos)
      : bytes_(std::move(bytes)), piece_(piece), fail_after_(fail_after) {}
  long Read(char* buffer, size_t size, std::error_code* error) override {
    if (at_ >= fail_after_) {
      *error = std::make_error_code(std::errc::io_error);
      return -1;
    }
    size_t n = std::min({size, piece_, bytes_.size() - at_, fail_after_ - at_});
    bytes_.copy(buffer, n, at_);
    at_ += n;
    return static_cast<long>(n);
  }

 private:
  std::string bytes_;
  size_t piece_;
  size_t fail_after_;
  size_t at_ = 0;
};

// Takes up to `room` bytes, then refuses with "No space left on device".
class StringSink final : public ByteSink {
 public:
  explicit StringSink(size_t room = std::string::npos) : room_(room) {}
  std::error_code Write(std::string_view bytes) override {
    const size_t n = std::min(bytes.size(), room_ - std::min(room_, bytes_.size()));
    bytes_.append(bytes.substr(0, n));
    if (n < bytes.size()) return std::make_error_code(std::errc::no_space_on_device);
    return {};
  }
  const std::string& bytes() const { return bytes_; }

 private:
  size_t room_;
  std::string bytes_;
};

bool Never() { return false; }
bool Always() { return true; }

// The body of a record, read in pieces of every size from 1 byte up, so that
// each rule is also tried with a piece edge in every place.
std::string BodyOf(const std::string& file, size_t piece) {
  StringSource source(file, piece);
  StringSink sink;
  const CopyResult result = RecordCopier().Copy("", "", source, sink, Never);
  EXPECT_EQ(result.outcome, CopyResult::Outcome::kCopied);
  const std::string& record = sink.bytes();
  if (!record.ends_with(kClosingLines)) return "(no closing lines) " + record;
  return record.substr(0, record.size() - kClosingLines.size());
}

TEST(RecordBodyTest, CopyRulesInPiecesOfEverySize) {
  struct Case {
    const char* what;
    std::string file;
    std::string body;
  } cases[] = {
      {"CR LF lines", "S: x\r\n\r\nbody\r\n", "S: x\r\n\r\nbody\r\n"},
      {"LF lines", "S: x\n\nbody\n", "S: x\r\n\r\nbody\r\n"},
      {"a lone CR stays", "S: x\r\n\r\na\rb\r\n", "S: x\r\n\r\na\rb\r\n"},
      {"CR CR LF keeps one CR", "S: x\r\n\r\na\r\r\n", "S: x\r\n\r\na\r\r\n"},
      {"LF then CR", "S: x\n\n\rb\n", "S: x\r\n\r\n\rb\r\n"},
      {"CR at the very end ends the line", "S: x\r\n\r\nlast\r", "S: x\r\n\r\nlast\r\n"},
      {"no line end at the end", "S: x\r\n\r\nlast", "S: x\r\n\r\nlast\r\n"},
      {"0x1A at the end is dropped", "S: x\r\n\r\nb\r\n\x1a", "S: x\r\n\r\nb\r\n"},
      {"0x1A after the last text", "S: x\r\n\r\nb\x1a", "S: x\r\n\r\nb\r\n"},
      {"CR then 0x1A at the end", "S: x\r\n\r\nb\r\x1a", "S: x\r\n\r\nb\r\n"},
      {"only the last of two 0x1A", "S: x\r\n\r\nb\x1a\x1a", "S: x\r\n\r\nb\x1a\r\n"},
      {"0x1A inside is copied", "S: x\r\n\r\na\x1a b\r\n", "S: x\r\n\r\na\x1a b\r\n"},
      {"empty file", "", "\r\n"},
      {"only 0x1A", "\x1a", "\r\n"},
      {"headers only get an empty line", "S: x\r\nT: y\r\n", "S: x\r\nT: y\r\n\r\n"},
      {"headers only without a last line end", "S: x\r\nT: y", "S: x\r\nT: y\r\n\r\n"},
      {"a line of one CR is not empty", "S: x\r\n\r\r\n", "S: x\r\n\r\r\n\r\n"},
      {"a lone final CR is an empty line", "S: x\n\r", "S: x\r\n\r\n"},
      {"From is escaped", "S: x\r\n\r\nFrom a\r\n", "S: x\r\n\r\n>From a\r\n"},
      {">From and >>From", "\r\n>From a\n>>From b\n", "\r\n>>From a\r\n>>>From b\r\n"},
      {"From on the first line", "From me\r\n\r\n", ">From me\r\n\r\n"},
      {"not at the line start", "\r\nx From a\r\n x>From\r\n", "\r\nx From a\r\n x>From\r\n"},
      {"From without a blank", "\r\nFrom\r\nFromage\r\n>Fro\r\n",
       "\r\nFrom\r\nFromage\r\n>Fro\r\n"},
      {"last line From without line end", "\r\nFrom", "\r\nFrom\r\n"},
      {"last line >From", "\r\n>From", "\r\n>From\r\n"},
      {"last line >>From", "\r\n>>From", "\r\n>>From\r\n"},
      {"From then 0x1A", "\r\nFrom\x1a", "\r\nFrom\r\n"},
      {"From then CR", "\r\nFrom\r", "\r\nFrom\r\n"},
      {"From blank then 0x1A", "\r\nFrom \x1a", "\r\n>From \r\n"},
      {"From blank at the end", "\r\nFrom ", "\r\n>From \r\n"},
      {"CR before From", "\r\n\rFrom a\r\n", "\r\n\rFrom a\r\n"},
      {"a run of >", "\r\n>>>>>>>>>>From x", "\r\n>>>>>>>>>>>From x\r\n"},
      {"a run of > without From", "\r\n>>>>>>>>>>Fr", "\r\n>>>>>>>>>>Fr\r\n"},
  };
  for (const Case& c : cases) {
    for (size_t piece = 1; piece <= c.file.size() + 1; ++piece) {
      EXPECT_EQ(BodyOf(c.file, piece), c.body) << c.what << ", pieces of " << piece;
    }
  }
}

// The message is read in pieces of kReadSize; what the edge between two
// pieces cuts (a CR LF, a "From " to escape, an end-of-file mark, an empty
// line) must come out as if the file had been read line by line. And the copy
// takes quicker roads for the usual cases (a piece all in CR LF or all in LF,
// a piece with few capital F); each must give the bytes of a line-by-line
// copy, also for the inputs that only look like the usual ones.
TEST(RecordBodyTest, PieceEdgesAndQuickRoadsGiveALineByLineCopy) {
  const size_t block = kReadSize;
  // Header, empty line, and one line of x: `size` bytes, ending in CR LF.
  auto pad = [](size_t size, const char* eol = "\r\n") {
    std::string text = std::string("Subject: boundary") + eol + eol;
    size_t eol_size = std::string(eol).size();
    return text + std::string(size - text.size() - eol_size, 'x') + eol;
  };
  // Header lines only: `size` bytes, ending in CR LF.
  auto headers = [](size_t size) {
    std::string text;
    while (text.size() + 18 <= size) text += "H: 1234\r\n";
    return text + "H: " + std::string(size - text.size() - 5, 'h') + "\r\n";
  };
  std::string many_from;
  while (many_from.size() < 2 * block + 100) many_from += "From the archive\r\n";
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      // The edges of the pieces.
      {"CR LF cut", pad(block - 4) + "abc\r" + "\nnext\r\n"},
      {"Fro|m cut", pad(block - 3) + "From here\r\nTo: x\r\n"},
      {"From| cut", pad(block - 4) + "From x\r\n"},
      {">> before the cut, From after", pad(block - 2) + ">>From x\r\n"},
      {"text before the cut, From after", pad(block - 2) + "x>From x\r\n"},
      {"end-of-file mark that is not at the end", pad(block - 1) + "\x1a" + "more\r\n"},
      {"one block ending in an end-of-file mark", pad(block - 1) + "\x1a"},
      {"exactly one block", pad(block)},
      {"exactly two blocks of LF lines", pad(2 * block, "\n")},
      {"LF lines across the cut", pad(block - 3, "\n") + "ab\nFrom c\n\nd"},
      {"CR at the very end", pad(block - 2) + "last\r"},
      {"a line over three blocks", "Subject: long\r\n\r\n" + std::string(3 * block + 10, 'y')},
      {"> run over two blocks, then From",
       "S: x\r\n\r\n" + std::string(2 * block + 5, '>') + "From x\r\n"},
      {"first empty line cut in its CR LF", headers(block - 1) + "\r\nbody\r\n"},
      {"header lines only, over two blocks", headers(block + 100)},
      // The quicker roads.
      {"as many CR as LF, not in pairs", "Subject: x\r\n\r\na\rb\nc\r\n"},
      {"CR CR LF", "Subject: x\r\n\r\na\r\r\nb\r\n"},
      {"LF then CR", "Subject: x\r\n\r\na\n\rb\r\n"},
      {"LF lines only", "Subject: x\n\nFrom a\n>From b\nc\n"},
      {"CR LF and LF lines", "Subject: x\r\n\r\na\nb\r\n"},
      {"From on the first line", "From someone\r\nSubject: x\r\n\r\nb\r\n"},
      {"few capital F", "Subject: x\r\n\r\nFor\r\nFrom a\r\n>From b\r\nx>From c\r\nFromage\r\n"},
      {"many capital F",
       "Subject: x\r\n\r\nFFFFFFFFFF\r\nFrom a\r\n>>From b\r\nx From c\r\nFrom\r\n"},
      {"header lines with F only", "From: a\r\nFwd: b\r\n"},
      {"From lines over three blocks", "Subject: x\r\n\r\n" + many_from},
  };
  for (const Case& c : cases) {
    const std::string got = BodyOf(c.bytes, block);
    const std::string want = testing_support::ExpectedBody(c.bytes);
    EXPECT_EQ(got.size(), want.size()) << c.what;
    EXPECT_TRUE(got == want) << c.what << (got.size() < 200 ? "\n" + got : "");
  }
}

TEST(CopyRecordTest, HeaderAndPrefixComeFirstAndShortRecordsGoOutInOneWrite) {
  class CountingSink final : public ByteSink {
   public:
    std::error_code Write(std::string_view bytes) override {
      ++writes;
      bytes_ += bytes;
      return {};
    }
    int writes = 0;
    std::string bytes_;
  } sink;
  StringSource source("S: x\r\n\r\nbody\r\n", 1000);
  const CopyResult result = RecordCopier().Copy("\r\n\r\n", "From - x\r\n", source, sink, Never);
  EXPECT_EQ(result.outcome, CopyResult::Outcome::kCopied);
  EXPECT_EQ(sink.bytes_, "\r\n\r\nFrom - x\r\nS: x\r\n\r\nbody\r\n\r\r\n\r\r\n");
  EXPECT_EQ(sink.writes, 1);
}

TEST(CopyRecordTest, AReadErrorOrAStopClosesTheRecord) {
  {
    StringSource source("S: x\r\n\r\npart of a li", 4, 17);
    StringSink sink;
    const CopyResult result = RecordCopier().Copy("", "H\r\n", source, sink, Never);
    EXPECT_EQ(result.outcome, CopyResult::Outcome::kCut);
    EXPECT_EQ(result.error, std::errc::io_error);
    EXPECT_EQ(sink.bytes(), "H\r\nS: x\r\n\r\npart of a\r\n\r\r\n\r\r\n");
  }
  {
    StringSource source("S: x", 1, 0);  // nothing can be read at all
    StringSink sink;
    EXPECT_EQ(RecordCopier().Copy("", "H\r\n", source, sink, Never).outcome,
              CopyResult::Outcome::kCut);
    EXPECT_EQ(sink.bytes(), "H\r\n\r\n\r\r\n\r\r\n");
  }
  {
    // Stopped after the first piece: the "Fr" held at its end is a line.
    StringSource source("S: x\r\nFrom", 8);
    StringSink sink;
    const CopyResult result = RecordCopier().Copy("", "H\r\n", source, sink, Always);
    EXPECT_EQ(result.outcome, CopyResult::Outcome::kInterrupted);
    EXPECT_EQ(sink.bytes(), "H\r\nS: x\r\nFr\r\n\r\n\r\r\n\r\r\n");
  }
}

TEST(CopyRecordTest, AWriteThatFailsIsReportedAndNothingFollowsIt) {
  const std::string big = "S: x\r\n\r\n" + std::string(3 * kWriteSize, 'b') + "\r\n";
  for (size_t room : {size_t{0}, size_t{10}, kWriteSize - 1, 2 * kWriteSize + 5}) {
    StringSource source(big, kReadSize);
    StringSink sink(room);
    const CopyResult result = RecordCopier().Copy("", "H\r\n", source, sink, Never);
    EXPECT_EQ(result.outcome, CopyResult::Outcome::kWriteFailed) << room;
    EXPECT_EQ(result.error, std::errc::no_space_on_device) << room;
    EXPECT_EQ(sink.bytes().size(), room) << room;
  }
}

// A mailbox in memory that can cut back its own bytes.
class CuttableString final : public CuttableSink {
 public:
  CuttableString(std::string bytes, size_t room) : bytes_(std::move(bytes)), room_(room) {}
  std::error_code Write(std::string_view bytes) override {
    const size_t n = std::min(bytes.size(), room_ - std::min(room_, bytes_.size()));
    bytes_.append(bytes.substr(0, n));
    if (n < bytes.size()) return std::make_error_code(std::errc::no_space_on_device);
    return {};
  }
  std::uint64_t End() const override { return bytes_.size(); }
  std::error_code CutBack(std::uint64_t size) override {
    bytes_.resize(size);
    return {};
  }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
  size_t room_;
};

// Wherever a record stops (a full disk at any byte, a read error, a stop),
// cutting the unfinished record away leaves the mailbox as it was after its
// last whole record, the bytes it had before the store opened it included.
TEST(WholeRecordEndTest, AnUnfinishedRecordIsCutBackToTheLastWholeOne) {
  const std::string before = "From - old\r\nold\r\n\r\r\n\r\r\n";
  const std::string message = "S: x\r\n\r\n" + std::string(kWriteSize + 100, 'b') + "\r\n";
  RecordCopier copier;
  for (size_t room : {before.size(), before.size() + 1, before.size() + 40, 2 * before.size() + 5,
                      before.size() + kWriteSize + 3, std::string::npos}) {
    CuttableString box(before, room);
    WholeRecordEnd ends(box);
    StringSource first("S: a\r\n\r\na\r\n", 64);
    if (copier.Copy("", "H\r\n", first, box, Never).outcome == CopyResult::Outcome::kCopied) {
      ends.RecordIsWhole();
    } else {
      EXPECT_FALSE(ends.CutUnfinished());
      EXPECT_EQ(box.bytes(), before);
    }
    const std::string whole = box.bytes();
    EXPECT_FALSE(ends.unfinished());
    for (size_t fail_after : {size_t{5}, std::string::npos}) {
      StringSource second(message, kReadSize, fail_after);
      const CopyResult copied = copier.Copy("", "H\r\n", second, box, Never);
      if (copied.outcome == CopyResult::Outcome::kCopied) {
        ends.RecordIsWhole();
        continue;
      }
      EXPECT_FALSE(ends.CutUnfinished()) << room;
      EXPECT_EQ(box.bytes(), whole) << room << " " << fail_after;
    }
  }
  CuttableString box("", 0);
  WholeRecordEnd ends(box);
  EXPECT_FALSE(ends.CutUnfinished());  // nothing to cut
}

TEST(MendingTest, WhatANewRecordOrListNeedsAfterTheBytesThere) {
  struct Case {
    const char* what;
    std::optional<std::string> end;  // nullopt: cannot be read
    size_t size;
    const char* mailbox;
    const char* list;
  } cases[] = {
      {"empty", "", 0, "", ""},
      {"closing lines", "x\r\r\n\r\r\n", 100, "", ""},
      {"LF LF", "text\n\n", 100, "", ""},
      {"CR LF CR LF", "ext\r\n\r\n", 100, "", ""},
      {"a line end", "text\r\n", 100, "\r\n", ""},
      {"one closing line", "x\r\n\r\r\n", 100, "\r\n", ""},
      {"inside a line", "te", 100, "\r\n\r\n", "\r\n"},
      {"a CR of a cut line end", "text\r", 100, "\r\n\r\n", "\r\n"},
      {"write-only", std::nullopt, 100, "\r\n\r\n", "\r\n"},
      {"write-only and empty", std::nullopt, 0, "", ""},
  };
  for (const Case& c : cases) {
    const std::string* end = c.end ? &*c.end : nullptr;
    EXPECT_EQ(MailboxMending(end, c.size), c.mailbox) << c.what;
    EXPECT_EQ(ListMending(end, c.size), c.list) << c.what;
  }
}

}  // namespace
}  // namespace host
