// Reading a mailbox back: its records split as a mail reader splits them,
// each with a checksum of its bytes, compared with the records that were
// written into it.
#ifndef HOST_MAILBOX_CHECK_H_
#define HOST_MAILBOX_CHECK_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "host/mail_store.h"

namespace host {

// What a record's bytes add up to: a checksum and the count. The same for
// the same bytes, whatever pieces they are added in. Not a cryptographic
// hash: it tells a changed, cut or misplaced record from the one written.
class RecordChecksum {
 public:
  void Add(std::string_view bytes);
  std::uint64_t Value() const;
  std::uint64_t size() const { return size_; }

 private:
  void Mix(std::uint64_t word);

  static constexpr std::size_t kLanes = 4;
  std::uint64_t lanes_[kLanes] = {0x243F6A8885A308D3, 0x13198A2E03707344, 0xA4093822299F31D0,
                                  0x082EFA98EC4E6C89};
  std::uint64_t words_ = 0;  // whole words mixed, across the lanes
  std::uint64_t size_ = 0;
  std::uint64_t pending_ = 0;  // the bytes of a word not yet whole
  unsigned pending_bytes_ = 0;
};

struct RecordSum {
  std::uint64_t checksum = 0;
  std::uint64_t size = 0;
  bool operator==(const RecordSum&) const = default;
};

// Splits the bytes of a mailbox, fed in pieces of any size, into records: a
// record begins at the first byte and at every line that begins with
// "From " (a line begins after an LF). Bytes before a first "From " line
// are a record of their own, so that they are told apart from the records
// written.
class RecordSplitter {
 public:
  void Feed(std::string_view bytes);
  // The records of all the bytes fed.
  std::vector<RecordSum> Finish();

 private:
  void FeedJoined(std::string_view bytes);
  void EndRecord();

  std::vector<RecordSum> records_;
  RecordChecksum current_;
  bool at_line_start_ = true;
  std::string held_;  // the start of a line too short yet to tell if it begins "From "
};

struct ReadBackResult {
  enum class Outcome {
    kVerified,   // the same records, each with the same bytes
    kDifferent,  // a record is changed, missing or one too many
    kReadFailed,
  };
  Outcome outcome = Outcome::kVerified;
  std::size_t records = 0;    // records read back
  std::size_t different = 0;  // kDifferent: the first record (from 1) not as written
  std::error_code error;      // kReadFailed
};

// Reads `mailbox` to its end, leaves out its first `skip` bytes (what it held
// before the records were written), and compares its records with `written`.
ReadBackResult ReadBack(ByteSource& mailbox, std::uint64_t skip,
                        const std::vector<RecordSum>& written);

}  // namespace host

#endif  // HOST_MAILBOX_CHECK_H_
