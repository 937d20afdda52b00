// How one message file becomes one record of the mailbox, over small
// source and sink interfaces so that the rules can be tested without files.
//
// The lines of the file are copied as a line-by-line reading would give
// them, whatever the size of the pieces the file is read in:
//  - a line ends at LF; a CR right before the LF belongs to the line end, and
//    every line is written with CR LF; any other CR is copied, except a CR that
//    is the very last byte, which ends the last line;
//  - one 0x1A (the end-of-file mark of old editors) as the very last byte is
//    not copied; a last line without a line end gets one; an empty file gives
//    one empty line;
//  - a line that begins with "From ", or with one or more ">" and then
//    "From ", gets one more ">" in front (mboxrd escaping);
//  - when no copied line is empty, one empty line follows them, so that the
//    record's header block ends inside the record.
// The record is the header the caller built, those lines, and two closing
// lines that hold a single CR each.
#ifndef HOST_MAIL_STORE_H_
#define HOST_MAIL_STORE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace host {

inline constexpr std::string_view kClosingLines = "\r\r\n\r\r\n";

// Turns the bytes of one message file, fed in pieces of any size, into the
// lines of its record, appended to *out.
class RecordBody {
 public:
  explicit RecordBody(std::string* out) : out_(out) {}

  void Feed(std::string_view bytes);
  // Ends the lines: the last line end, the empty line when there was none.
  // It may take back the last byte that Feed appended (a final 0x1A), so the
  // caller keeps that byte in *out until Finish.
  void Finish();

 private:
  enum class State { kLineStart, kQuotes, kFrom, kText };

  void EndLine();  // at an LF
  void Take(char c);

  std::string* out_;
  State state_ = State::kLineStart;
  std::size_t from_ = 0;        // characters of "From " matched and not yet written
  std::size_t line_bytes_ = 0;  // bytes of the current line read so far
  char last_ = '\n';            // the last byte read: an LF while line_bytes_ is 0
  char before_last_ = '\n';     // the byte before it
  bool any_line_ = false;
  bool saw_empty_ = false;
};

// Where a record's message comes from: Read gives the count of bytes read,
// 0 at the end, or -1 with *error set.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual long Read(char* buffer, std::size_t size, std::error_code* error) = 0;
};

// Where the record goes: Write writes all of `bytes` or says why not.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual std::error_code Write(std::string_view bytes) = 0;
};

// Where the record goes when the place keeps a buffer of its own (a batch
// of records): the copier appends the record's bytes to gathered() in
// place, and has the sink write them out while a long record is copied.
class GatheringSink {
 public:
  virtual ~GatheringSink() = default;
  // The bytes gathered and not yet written; the record's go at its end.
  virtual std::string& gathered() = 0;
  // Takes gathered bytes out of gathered(), written or on their way to the
  // file: all but the last `keep`, or (when fewer than kWriteSize bytes of
  // the record being copied are gathered) at least all before that record;
  // or says why they could not all be written.
  virtual std::error_code Spill(std::size_t keep) = 0;
};

struct CopyResult {
  enum class Outcome {
    kCopied,       // the whole record is written
    kCut,          // the message could not be read to its end; the record is closed
    kInterrupted,  // the user asked to stop; the record is closed
    kWriteFailed,  // the sink refused bytes; the record is incomplete
  };
  Outcome outcome = Outcome::kCopied;
  std::error_code error;  // for kCut and kWriteFailed
};

// The sizes the copy works in: the message is read in pieces of kReadSize,
// and the record written in pieces of about kWriteSize (a short message's
// whole record in one write).
inline constexpr std::size_t kReadSize = std::size_t{128} * 1024;
inline constexpr std::size_t kWriteSize = std::size_t{256} * 1024;

// Copies records, keeping its buffers from one record to the next (a run
// copies tens of thousands of short messages).
class RecordCopier {
 public:
  RecordCopier();

  // Writes `prefix` (bytes that make the sink's end a record's end),
  // `header`, the lines of `message` and the closing lines to `mailbox`.
  // `interrupted` is asked after each piece read; when it says yes, the
  // record is closed there.
  CopyResult Copy(std::string_view prefix, std::string_view header, ByteSource& message,
                  ByteSink& mailbox, bool (*interrupted)());
  // The same into the buffer of `mailbox`: once gathered() holds kWriteSize
  // bytes or more the copier spills all but the last byte; the rest of the
  // record, up to its closing lines, is left gathered, also when the
  // outcome is kCut or kInterrupted.
  CopyResult Copy(std::string_view prefix, std::string_view header, ByteSource& message,
                  GatheringSink& mailbox, bool (*interrupted)());

 private:
  std::unique_ptr<char[]> buffer_;
  std::string out_;
};

// The cut-back rule: no cut record is left in a mailbox by a run that lives
// to see it. A store notes where the mailbox ended when it opened it (under
// its lock) and where each record it wrote whole ends; a record it cannot
// finish (a write that fails or is short, a message that cannot be read to
// its end or that changed while read, an interrupt) is cut away again, back
// to the end of the last whole record. Only bytes this run wrote are ever
// cut: never below where the mailbox ended when it was opened, and nothing
// when someone else has written to it since. (A run killed outright cannot
// cut; the next run mends the torn tail, see MailboxMending.)
//
// A mailbox file as the rule needs it: a sink that knows where it ends and
// can take back its own bytes.
class CuttableSink : public ByteSink {
 public:
  // Where the file ends after this run's writes.
  virtual std::uint64_t End() const = 0;
  // Cuts the file back to `size` bytes, taking back only bytes this run
  // wrote; an error, with nothing cut, when that cannot be done.
  virtual std::error_code CutBack(std::uint64_t size) = 0;
};

class WholeRecordEnd {
 public:
  // The mailbox, as it is when the store has opened and locked it: its end
  // counts as the end of a whole record.
  explicit WholeRecordEnd(CuttableSink& mailbox) : mailbox_(&mailbox), whole_(mailbox.End()) {}

  // The bytes written so far end with a whole record (call it once a
  // record's last byte has been written; with writes gathered in a buffer,
  // once that buffer has been written).
  void RecordIsWhole() { whole_ = mailbox_->End(); }
  // Where the last whole record ends.
  std::uint64_t whole() const { return whole_; }
  // True when bytes of an unfinished record follow the last whole one.
  bool unfinished() const { return mailbox_->End() > whole_; }
  // Cuts the unfinished record away: afterwards the mailbox ends with its
  // last whole record. Nothing to do gives no error.
  std::error_code CutUnfinished();

 private:
  CuttableSink* mailbox_;
  std::uint64_t whole_;
};

// What has to be added before the first new record to an existing mailbox
// whose last bytes are `end` (nullopt: they cannot be read; `size` bytes in
// all) so that the record starts as a message of its own: nothing after
// the closing lines, an empty line or nothing at all; an empty line after a
// line end; a line end and an empty line otherwise.
std::string MailboxMending(const std::string* end, std::size_t size);
// The same for a list of lines: a line end when it does not end with one.
std::string ListMending(const std::string* end, std::size_t size);
// How many last bytes the two functions above look at.
inline constexpr std::size_t kMendingLookBack = 6;

}  // namespace host

#endif  // HOST_MAIL_STORE_H_
