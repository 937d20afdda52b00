#include "host/mailbox_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/support/line_model.h"

namespace host {
namespace {

RecordSum SumOf(std::string_view bytes) {
  RecordChecksum sum;
  sum.Add(bytes);
  return {sum.Value(), sum.size()};
}

std::vector<RecordSum> SumsOf(const std::vector<std::string>& records) {
  std::vector<RecordSum> sums;
  sums.reserve(records.size());
  for (const std::string& record : records) sums.push_back(SumOf(record));
  return sums;
}

// A mailbox read in pieces of `piece` bytes, failing after `fail_after` bytes
// when that is set.
class PieceSource final : public ByteSource {
 public:
  PieceSource(std::string bytes, size_t piece, size_t fail_after = std::string::npos)
      : bytes_(std::move(bytes)), piece_(piece), fail_after_(fail_after) {}
  long Read(char* buffer, size_t size, std::error_code* error) override {
    if (at_ >= fail_after_) {
      *error = std::make_error_code(std::errc::io_error);
      return -1;
    }
    const size_t n = std::min({size, piece_, bytes_.size() - at_});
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

TEST(RecordChecksumTest, PiecesOfAnySizeGiveTheSameSumAndAnyChangeAnother) {
  const std::string bytes = "From - Mon Jan 05 21:40:00 2004\r\nSubject: a test\r\n\r\nbody\r\n";
  const RecordSum whole = SumOf(bytes);
  for (size_t piece = 1; piece <= bytes.size(); ++piece) {
    RecordChecksum sum;
    for (size_t at = 0; at < bytes.size(); at += piece) sum.Add(bytes.substr(at, piece));
    EXPECT_EQ((RecordSum{sum.Value(), sum.size()}), whole) << piece;
  }
  std::string changed = bytes;
  changed[20] ^= 1;
  std::string swapped = bytes;
  std::swap(swapped[0], swapped[8]);
  for (const std::string& other : {changed, swapped, bytes + std::string(1, '\0'),
                                   bytes.substr(0, bytes.size() - 1), std::string()}) {
    EXPECT_NE(SumOf(other).checksum, whole.checksum) << other;
  }
}

// Where a mail reader starts each record: at the first byte and at every
// line beginning "From ", never inside a line, at ">From " or at "From"
// without its blank; each fed in pieces of every size.
TEST(RecordSplitterTest, RecordsBeginWhereAReaderBeginsThem) {
  const struct {
    std::vector<std::string> records;
  } cases[] = {
      {{}},
      {{"From a\r\nbody\r\n"}},
      {{"From a\r\nx\r\n", "From b\r\n", "From c"}},
      {{"From a\r\n>From b\r\nxFrom c\r\nFrom\r\n From d\r\nFrom\tx\r\n\r\r\n"}},
      {{"From a\rFrom b\r\n"}},
      {{"leading bytes\r\n", "From a\r\n"}},
      {{"From a\n", "From b\n", "From c\n"}},
      {{"From a\r\nFro\r\n", "From b\r\nFrom"}},
      {{"From a\n\n", "From \n"}},
  };
  for (const auto& c : cases) {
    std::string mailbox;
    for (const std::string& record : c.records) mailbox += record;
    const std::vector<RecordSum> want = SumsOf(c.records);
    for (size_t piece = 1; piece <= std::max<size_t>(mailbox.size(), 1); ++piece) {
      RecordSplitter splitter;
      for (size_t at = 0; at < mailbox.size(); at += piece)
        splitter.Feed(mailbox.substr(at, piece));
      EXPECT_EQ(splitter.Finish(), want) << mailbox << " in pieces of " << piece;
    }
  }
}

// Mailboxes of the bytes a split turns on ("F", "From ", LF, CR), in a random
// order, fed in random pieces: the records are those of the line-by-line
// reading.
TEST(RecordSplitterTest, SplitsAsALineByLineReadingDoes) {
  const std::string_view parts[] = {"From ", "From", "F", "Fr", "\n", "\r\n", "x", ">From ", " "};
  std::mt19937 random(21);
  for (int round = 0; round < 3000; ++round) {
    std::string mailbox;
    const size_t count = random() % 40;
    for (size_t i = 0; i < count; ++i) mailbox += parts[random() % std::size(parts)];
    RecordSplitter splitter;
    for (size_t at = 0; at < mailbox.size();) {
      const size_t piece = 1 + random() % 12;
      splitter.Feed(std::string_view(mailbox).substr(at, piece));
      at += piece;
    }
    const std::vector<std::string_view> records = testing_support::ExpectedRecords(mailbox);
    EXPECT_EQ(splitter.Finish(), SumsOf({records.begin(), records.end()})) << mailbox;
  }
}

TEST(ReadBackTest, TellsTheFirstRecordNotAsWritten) {
  const std::vector<std::string> records = {"From - 1\r\none\r\n\r\r\n\r\r\n",
                                            "From - 2\r\ntwo\r\n\r\r\n\r\r\n",
                                            "From - 3\r\nthree\r\n\r\r\n\r\r\n"};
  const std::string mailbox = records[0] + records[1] + records[2];
  const std::vector<RecordSum> written = SumsOf(records);
  std::string changed = mailbox;
  changed[records[0].size() + 11] = 'X';
  std::string body_line_from = mailbox;
  body_line_from.insert(records[0].size() + 10, "From x\r\n");
  const struct {
    std::string mailbox;
    std::uint64_t skip;
    ReadBackResult::Outcome outcome;
    size_t records;
    size_t different;
  } cases[] = {
      {mailbox, 0, ReadBackResult::Outcome::kVerified, 3, 0},
      {"old mail\r\n" + mailbox, 10, ReadBackResult::Outcome::kVerified, 3, 0},
      {changed, 0, ReadBackResult::Outcome::kDifferent, 3, 2},
      {body_line_from, 0, ReadBackResult::Outcome::kDifferent, 4, 2},
      {mailbox.substr(0, mailbox.size() - 1), 0, ReadBackResult::Outcome::kDifferent, 3, 3},
      {records[0] + records[1], 0, ReadBackResult::Outcome::kDifferent, 2, 3},
      {mailbox + records[2], 0, ReadBackResult::Outcome::kDifferent, 4, 4},
      {"x" + mailbox, 0, ReadBackResult::Outcome::kDifferent, 3, 1},
      {"", 0, ReadBackResult::Outcome::kDifferent, 0, 1},
  };
  for (const auto& c : cases) {
    PieceSource source(c.mailbox, 7);
    const ReadBackResult read = ReadBack(source, c.skip, written);
    EXPECT_EQ(read.outcome, c.outcome) << c.mailbox;
    EXPECT_EQ(read.records, c.records) << c.mailbox;
    EXPECT_EQ(read.different, c.different) << c.mailbox;
  }
  PieceSource empty("", 7);
  EXPECT_EQ(ReadBack(empty, 0, {}).outcome, ReadBackResult::Outcome::kVerified);
  PieceSource failing(mailbox, 7, 14);
  const ReadBackResult failed = ReadBack(failing, 0, written);
  EXPECT_EQ(failed.outcome, ReadBackResult::Outcome::kReadFailed);
  EXPECT_EQ(failed.error, std::errc::io_error);
}

}  // namespace
}  // namespace host
