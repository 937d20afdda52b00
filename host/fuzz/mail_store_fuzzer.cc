// Copies arbitrary message bytes, read in pieces of a size the input picks,
// and compares the record with the line-by-line model of the copy; read
// back, the record is one record with the bytes written. The input itself,
// read as a mailbox, splits into the records of a line-by-line reading.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "host/mail_store.h"
#include "host/mailbox_check.h"
#include "tests/support/line_model.h"

namespace {

class PieceSource final : public host::ByteSource {
 public:
  PieceSource(std::string_view bytes, size_t piece) : bytes_(bytes), piece_(piece) {}
  long Read(char* buffer, size_t size, std::error_code*) override {
    const size_t n = std::min({size, piece_, bytes_.size()});
    bytes_.copy(buffer, n);
    bytes_.remove_prefix(n);
    return static_cast<long>(n);
  }

 private:
  std::string_view bytes_;
  size_t piece_;
};

class StringSink final : public host::ByteSink {
 public:
  std::error_code Write(std::string_view bytes) override {
    bytes_.append(bytes);
    return {};
  }
  std::string bytes_;
};

bool Never() { return false; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t piece = 1 + data[0] % 16;
  const std::string_view file(reinterpret_cast<const char*>(data + 1), size - 1);
  PieceSource source(file, piece);
  StringSink sink;
  static host::RecordCopier copier;  // kept, as a run keeps it
  const host::CopyResult result = copier.Copy("", "From - 1\r\n", source, sink, Never);
  if (result.outcome != host::CopyResult::Outcome::kCopied) std::abort();
  const std::string want =
      "From - 1\r\n" + testing_support::ExpectedBody(file) + std::string(host::kClosingLines);
  if (sink.bytes_ != want) std::abort();
  host::RecordChecksum written;
  written.Add(sink.bytes_);
  PieceSource mailbox(sink.bytes_, piece);
  const host::ReadBackResult read = host::ReadBack(mailbox, 0, {{written.Value(), written.size()}});
  if (read.outcome != host::ReadBackResult::Outcome::kVerified) std::abort();
  host::RecordSplitter splitter;
  for (size_t at = 0; at < file.size(); at += piece) splitter.Feed(file.substr(at, piece));
  std::vector<host::RecordSum> records;
  for (const std::string_view record : testing_support::ExpectedRecords(file)) {
    host::RecordChecksum sum;
    sum.Add(record);
    records.push_back({sum.Value(), sum.size()});
  }
  if (splitter.Finish() != records) std::abort();
  return 0;
}
