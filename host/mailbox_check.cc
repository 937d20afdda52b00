#include "host/mailbox_check.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace host {
namespace {

constexpr std::string_view kFrom = "From ";
constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15;

}  // namespace

void RecordChecksum::Mix(std::uint64_t word) {
  std::uint64_t& lane = lanes_[words_++ % kLanes];
  lane = (lane ^ word) * kMultiplier;
  lane ^= lane >> 29;
}

void RecordChecksum::Add(std::string_view bytes) {
  size_ += bytes.size();
  // Finish a word begun by an earlier piece, byte by byte.
  while (pending_bytes_ != 0 && !bytes.empty()) {
    pending_ |= std::uint64_t{static_cast<unsigned char>(bytes.front())} << (8 * pending_bytes_);
    bytes.remove_prefix(1);
    if (++pending_bytes_ == 8) {
      Mix(pending_);
      pending_ = 0;
      pending_bytes_ = 0;
    }
  }
  // Whole words, read as the machine stores them (the sums are only ever
  // compared within one process). Each of the lanes takes every fourth
  // word, so that the multiplications of one word need not wait for the
  // last: a record is summed at the speed it is copied.
  while (bytes.size() >= 8 && words_ % kLanes != 0) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data(), sizeof word);
    Mix(word);
    bytes.remove_prefix(8);
  }
  // Four words at a time with the lanes held in registers: the same sums,
  // in half the instructions of one word after another.
  static_assert(kLanes == 4);
  std::uint64_t a = lanes_[0], b = lanes_[1], c = lanes_[2], d = lanes_[3];
  const std::size_t blocks = bytes.size() / 32;
  const char* p = bytes.data();
  for (std::size_t i = 0; i < blocks; ++i, p += 32) {
    std::uint64_t w[4];
    std::memcpy(w, p, sizeof w);
    a = (a ^ w[0]) * kMultiplier;
    b = (b ^ w[1]) * kMultiplier;
    c = (c ^ w[2]) * kMultiplier;
    d = (d ^ w[3]) * kMultiplier;
    a ^= a >> 29;
    b ^= b >> 29;
    c ^= c >> 29;
    d ^= d >> 29;
  }
  lanes_[0] = a;
  lanes_[1] = b;
  lanes_[2] = c;
  lanes_[3] = d;
  words_ += blocks * kLanes;
  bytes.remove_prefix(blocks * 32);
  while (bytes.size() >= 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data(), sizeof word);
    Mix(word);
    bytes.remove_prefix(8);
  }
  for (const char c : bytes) {
    pending_ |= std::uint64_t{static_cast<unsigned char>(c)} << (8 * pending_bytes_++);
  }
}

std::uint64_t RecordChecksum::Value() const {
  RecordChecksum end = *this;
  end.Mix(end.pending_);
  std::uint64_t value = end.lanes_[0];
  for (std::size_t i = 1; i < kLanes; ++i) {
    value = (value ^ end.lanes_[i]) * kMultiplier;
    value ^= value >> 29;
  }
  value = (value ^ size_) * kMultiplier;
  return value ^ (value >> 29);
}

void RecordSplitter::EndRecord() {
  if (current_.size() != 0) records_.push_back({current_.Value(), current_.size()});
  current_ = RecordChecksum();
}

void RecordSplitter::Feed(std::string_view bytes) {
  if (held_.empty()) {
    FeedJoined(bytes);
    return;
  }
  // Rare: a piece ended a few bytes into a line that may begin "From ".
  std::string joined = std::move(held_);
  held_.clear();
  joined.append(bytes);
  FeedJoined(joined);
}

void RecordSplitter::FeedJoined(std::string_view bytes) {
  std::size_t hashed = 0;  // bytes[0, hashed) are in a record already
  // A record begins only where a line begins with "F", a byte far rarer in
  // mail than the LF that ends each line of a few dozen bytes: so the search
  // goes from one "F" to the next (the C library's search, at the speed of
  // the memory) and looks back one byte for the start of a line.
  const char* const begin = bytes.data();
  const char* const end = begin + bytes.size();
  for (const char* f = begin; f < end; ++f) {
    f = static_cast<const char*>(std::memchr(f, 'F', static_cast<std::size_t>(end - f)));
    if (f == nullptr) break;
    // A line begins after an LF, and a piece where the last one ended.
    if (f == begin ? !at_line_start_ : f[-1] != '\n') continue;
    const std::size_t line = static_cast<std::size_t>(f - begin);
    const std::string_view rest = bytes.substr(line);
    if (rest.size() < kFrom.size()) {
      if (kFrom.starts_with(rest)) {
        // Cannot tell yet: keep the line's start for the next piece.
        current_.Add(bytes.substr(hashed, line - hashed));
        held_.assign(rest);
        at_line_start_ = true;
        return;
      }
    } else if (rest.starts_with(kFrom)) {
      current_.Add(bytes.substr(hashed, line - hashed));
      hashed = line;
      EndRecord();
    }
  }
  current_.Add(bytes.substr(hashed));
  if (!bytes.empty()) at_line_start_ = bytes.back() == '\n';
}

std::vector<RecordSum> RecordSplitter::Finish() {
  current_.Add(held_);
  held_.clear();
  EndRecord();
  return std::move(records_);
}

ReadBackResult ReadBack(ByteSource& mailbox, std::uint64_t skip,
                        const std::vector<RecordSum>& written) {
  ReadBackResult result;
  // Not zeroed first: every byte used is read into it (a tree's read-backs
  // would zero 128 KiB per folder).
  const auto buffer = std::make_unique_for_overwrite<char[]>(kReadSize);
  RecordSplitter splitter;
  for (;;) {
    const long n = mailbox.Read(buffer.get(), kReadSize, &result.error);
    if (n < 0) {
      result.outcome = ReadBackResult::Outcome::kReadFailed;
      return result;
    }
    if (n == 0) break;
    std::string_view piece(buffer.get(), static_cast<std::size_t>(n));
    const std::size_t skipped =
        static_cast<std::size_t>(std::min<std::uint64_t>(skip, piece.size()));
    piece.remove_prefix(skipped);
    skip -= skipped;
    splitter.Feed(piece);
  }
  const std::vector<RecordSum> read = splitter.Finish();
  result.records = read.size();
  const auto [at_read, at_written] =
      std::mismatch(read.begin(), read.end(), written.begin(), written.end());
  if (at_read != read.end() || at_written != written.end()) {
    result.outcome = ReadBackResult::Outcome::kDifferent;
    result.different = static_cast<std::size_t>(at_read - read.begin()) + 1;
  }
  return result;
}

}  // namespace host
