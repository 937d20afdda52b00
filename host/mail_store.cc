#include "host/mail_store.h"

#include "host/line_ends.h"

namespace host {
namespace {

constexpr std::string_view kFrom = "From ";

}  // namespace

void RecordBody::Take(char c) {
  before_last_ = last_;
  last_ = c;
  ++line_bytes_;
}

void RecordBody::EndLine() {
  // The LF itself is not counted in the line; a CR right before it belongs
  // to the line end.
  const bool cr = line_bytes_ > 0 && last_ == '\r';
  if (line_bytes_ - (cr ? 1 : 0) == 0) saw_empty_ = true;
  out_->append(cr ? "\n" : "\r\n");
  any_line_ = true;
  line_bytes_ = 0;
  before_last_ = last_;
  last_ = '\n';
  state_ = State::kLineStart;
}

// The copy's hot loop, kept whole on purpose: every byte of every message
// passes here, and a piece split into calls would cost each of them.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
void RecordBody::Feed(std::string_view bytes) {
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  while (p < end) {
    if (state_ != State::kText) {
      // The start of a line, one byte at a time: ">"s go out as they come
      // (an escape's ">" may as well follow them as lead them); the letters
      // of "From " are held until the line is known to match or not.
      const char c = *p;
      if (c == '\n') {
        if (state_ == State::kFrom) out_->append(kFrom.substr(0, from_));
        from_ = 0;
        ++p;
        EndLine();
        continue;
      }
      if (state_ != State::kFrom && c == '>') {
        out_->push_back('>');
        Take(c);
        state_ = State::kQuotes;
        ++p;
        continue;
      }
      if (c == kFrom[from_]) {
        Take(c);
        ++p;
        if (++from_ < kFrom.size()) {
          state_ = State::kFrom;
          continue;
        }
        out_->push_back('>');
        out_->append(kFrom);
        from_ = 0;
        state_ = State::kText;
        continue;
      }
      out_->append(kFrom.substr(0, from_));
      from_ = 0;
      state_ = State::kText;
      // c is copied as text below.
    }
    // Text: copied as it came, from one point of change to the next; only
    // an LF without its CR changes the bytes, and only a line that starts
    // with ">" or "F" needs the careful look above. The line's facts are
    // kept in locals here and put back once, at the end of the run.
    const char* run = p;               // bytes not yet appended begin here
    const char* line = p;              // the current line's bytes in this piece begin here
    std::size_t before = line_bytes_;  // bytes of the current line before `line`
    char last = last_;                 // the byte before `line`
    LineEndFinder line_ends(p, end);
    while (true) {
      const char* const lf = line_ends.Next();
      if (lf == nullptr) {
        p = end;
        line_bytes_ = before + static_cast<std::size_t>(end - line);
        before_last_ = end - line >= 2 ? end[-2] : last;
        last_ = end[-1];
        break;
      }
      // `last` is an LF when the line has no bytes before `line`, so a CR
      // before this LF is always one of the line's own.
      const char ending = lf > line ? lf[-1] : last;
      const bool cr = ending == '\r';
      if (!saw_empty_) {
        const std::size_t length = before + static_cast<std::size_t>(lf - line);
        if (length == (cr ? 1U : 0U)) saw_empty_ = true;
      }
      if (!cr) {
        out_->append(run, static_cast<std::size_t>(lf - run));
        out_->push_back('\r');
        run = lf;  // the LF goes out with the next run
      }
      any_line_ = true;
      before = 0;
      last = '\n';
      p = line = lf + 1;
      if (p == end || *p == '>' || *p == 'F') {
        line_bytes_ = 0;
        before_last_ = ending;
        last_ = '\n';
        state_ = State::kLineStart;
        break;
      }
    }
    out_->append(run, static_cast<std::size_t>(p - run));
  }
}

void RecordBody::Finish() {
  if (state_ == State::kFrom) out_->append(kFrom.substr(0, from_));
  from_ = 0;
  if (line_bytes_ > 0 && last_ == '\x1a') {
    // A final end-of-file mark: always the last byte appended, since it was
    // copied as text.
    out_->pop_back();
    --line_bytes_;
    last_ = before_last_;
  }
  if (line_bytes_ > 0) {
    const bool cr = last_ == '\r';  // a CR at the very end ends the last line
    if (line_bytes_ - (cr ? 1 : 0) == 0) saw_empty_ = true;
    out_->append(cr ? "\n" : "\r\n");
    any_line_ = true;
  }
  if (!any_line_) {
    out_->append("\r\n");
    saw_empty_ = true;
  }
  if (!saw_empty_) out_->append("\r\n");
  line_bytes_ = 0;
  state_ = State::kLineStart;
}

namespace {

// Gathers a record in the copier's own buffer and writes it to a plain
// sink: a short record in one write, a long one in pieces as it comes.
class WritingSink final : public GatheringSink {
 public:
  WritingSink(ByteSink& to, std::string& buffer) : to_(to), buffer_(buffer) {}
  std::string& gathered() override { return buffer_; }
  std::error_code Spill(std::size_t keep) override {
    const std::size_t count = buffer_.size() - keep;
    const std::error_code failed = to_.Write(std::string_view(buffer_).substr(0, count));
    buffer_.erase(0, count);
    return failed;
  }

 private:
  ByteSink& to_;
  std::string& buffer_;
};

}  // namespace

RecordCopier::RecordCopier() : buffer_(std::make_unique_for_overwrite<char[]>(kReadSize)) {
  out_.reserve(kWriteSize + kReadSize + 64);
}

CopyResult RecordCopier::Copy(std::string_view prefix, std::string_view header, ByteSource& message,
                              ByteSink& mailbox, bool (*interrupted)()) {
  out_.clear();
  WritingSink sink(mailbox, out_);
  const CopyResult result = Copy(prefix, header, message, sink, interrupted);
  if (result.outcome == CopyResult::Outcome::kWriteFailed) return result;
  if (std::error_code failed = sink.Spill(0)) return {CopyResult::Outcome::kWriteFailed, failed};
  return result;
}

CopyResult RecordCopier::Copy(std::string_view prefix, std::string_view header, ByteSource& message,
                              GatheringSink& mailbox, bool (*interrupted)()) {
  CopyResult result;
  std::string& out = mailbox.gathered();
  out.append(prefix);
  out.append(header);
  RecordBody body(&out);
  char* const buffer = buffer_.get();
  while (true) {
    std::error_code error;
    const long n = message.Read(buffer, kReadSize, &error);
    if (n < 0) {
      result = {CopyResult::Outcome::kCut, error};
      break;
    }
    if (n == 0) break;
    body.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
    // The last byte stays: Finish may take back a final end-of-file mark.
    if (out.size() >= kWriteSize) {
      if (std::error_code failed = mailbox.Spill(1)) {
        return {CopyResult::Outcome::kWriteFailed, failed};
      }
    }
    if (interrupted != nullptr && interrupted()) {
      result.outcome = CopyResult::Outcome::kInterrupted;
      break;
    }
  }
  body.Finish();
  out.append(kClosingLines);
  return result;
}

std::error_code WholeRecordEnd::CutUnfinished() {
  if (!unfinished()) return {};
  return mailbox_->CutBack(whole_);
}

std::string MailboxMending(const std::string* end, std::size_t size) {
  if (size == 0) return "";
  if (end == nullptr) return "\r\n\r\n";
  const std::string_view tail(*end);
  if (tail.ends_with(kClosingLines) || tail.ends_with("\n\n") || tail.ends_with("\r\n\r\n")) {
    return "";
  }
  if (tail.ends_with("\n")) return "\r\n";
  return "\r\n\r\n";
}

std::string ListMending(const std::string* end, std::size_t size) {
  if (size == 0) return "";
  if (end != nullptr && end->ends_with("\n")) return "";
  return "\r\n";
}

}  // namespace host
