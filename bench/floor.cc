// The floor of kestrel's work: the same bytes in the same two files, and
// nothing else. Run in a folder of message files, it appends to
// converted.msgs and converted.files what kestrel would (for names of 11
// characters and dates of this century's window): the list heading, and for
// each *.msg file (any letter case, in byte order of the names) the record's
// "From -" line and three added header lines, the file's lines with CR LF
// line ends and mboxrd escaping of "From " lines, the closing lines, and its
// list line. No screen, no interpreter, no checks beyond what the bytes need.
//
// Per message it makes four system calls: a stat for the time and size, an
// open, one read (files over 128 KiB in pieces of that size) and a close.
// Both files are written in pieces of 256 KiB and flushed with one fsync
// each at the end. What kestrel takes beyond this program is the cost of
// the interpreter, the screen and the guarantees it keeps.
//
//   bench_floor        (in the folder; exit 0, or 1 with a reason on stderr)
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kReadSize = std::size_t{128} * 1024;
constexpr std::size_t kWriteSize = std::size_t{256} * 1024;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "bench_floor: %s: %s\n", what, std::strerror(errno));
  std::exit(1);
}

class Output {
 public:
  explicit Output(const char* path) : path_(path) {
    fd_ = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) Fail(path);
    bytes_.reserve(kWriteSize + kReadSize + 4096);
  }
  std::string& bytes() { return bytes_; }
  void WriteIfFull() {
    if (bytes_.size() >= kWriteSize) Flush();
  }
  void Flush() {
    std::size_t done = 0;
    while (done < bytes_.size()) {
      const ssize_t n = write(fd_, bytes_.data() + done, bytes_.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) Fail(path_);
      done += static_cast<std::size_t>(n);
    }
    bytes_.clear();
  }
  void Close() {
    Flush();
    if (fsync(fd_) != 0 || close(fd_) != 0) Fail(path_);
  }

 private:
  const char* path_;
  int fd_;
  std::string bytes_;
};

// The lines of one message file into a record's body, fed in pieces.
class Body {
 public:
  explicit Body(std::string* out) : out_(out) {}

  void Feed(const char* p, const char* end, bool last) {
    std::string joined;
    if (!carry_.empty()) {
      // A line's start that the previous piece ended in: rare, so copied.
      joined = carry_ + std::string(p, end);
      carry_.clear();
      p = joined.data();
      end = p + joined.size();
    }
    while (p < end) {
      if (at_start_) {
        const char* q = p;
        while (q < end && *q == '>') ++q;
        const std::size_t left = static_cast<std::size_t>(end - q);
        if (!last && left < 5 && std::memcmp(q, "From ", left) == 0) {
          carry_.assign(p, end);
          return;
        }
        if (left >= 5 && std::memcmp(q, "From ", 5) == 0) out_->push_back('>');
        at_start_ = false;
      }
      const char* nl =
          static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
      const char* stop = nl != nullptr ? nl : end;
      if (stop > p) {
        line_ += static_cast<std::size_t>(stop - p);
        prev_ = stop[-1];
        out_->append(p, static_cast<std::size_t>(stop - p));
      }
      if (nl == nullptr) break;
      EndLine(prev_ == '\r' && line_ > 0);
      p = nl + 1;
    }
  }

  void Finish() {
    if (line_ > 0) EndLine(prev_ == '\r');
    if (!any_line_) {
      out_->append("\r\n");
      saw_empty_ = true;
    }
    if (!saw_empty_) out_->append("\r\n");
    out_->append("\r\r\n\r\r\n");
  }

 private:
  void EndLine(bool cr) {
    if (line_ - (cr ? 1 : 0) == 0) saw_empty_ = true;
    out_->append(cr ? "\n" : "\r\n");
    any_line_ = true;
    line_ = 0;
    prev_ = '\n';
    at_start_ = true;
  }

  std::string* out_;
  std::string carry_;
  std::size_t line_ = 0;
  char prev_ = '\n';
  bool at_start_ = true;
  bool any_line_ = false;
  bool saw_empty_ = false;
};

bool IsMessageName(const char* name) {
  const std::size_t n = std::strlen(name);
  if (n < 4) return false;
  const char* e = name + n - 4;
  return e[0] == '.' && (e[1] | 0x20) == 'm' && (e[2] | 0x20) == 's' && (e[3] | 0x20) == 'g';
}

}  // namespace

int main() {
  std::vector<std::string> names;
  DIR* dir = opendir(".");
  if (dir == nullptr) Fail(".");
  while (const dirent* entry = readdir(dir)) {
    if (IsMessageName(entry->d_name)) names.emplace_back(entry->d_name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());

  Output mailbox("converted.msgs");
  Output list("converted.files");
  list.bytes().append("Files converted in this directory:\r\n\r\r\n");
  const auto buffer = std::make_unique<char[]>(kReadSize);
  unsigned long k = 0;
  for (const std::string& name : names) {
    struct stat st;
    if (stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    ++k;
    struct tm when;
    localtime_r(&st.st_mtime, &when);
    char stamp[64];
    char date[16];
    char clock[16];
    std::strftime(stamp, sizeof stamp, "%a %b ", &when);
    std::strftime(date, sizeof date, "%m/%d/%y", &when);
    std::strftime(clock, sizeof clock, "%I:%M", &when);
    const char half = when.tm_hour < 12 ? 'A' : 'P';
    char header[256];
    std::snprintf(
        header, sizeof header,
        "From - %s%d %02d:%02d:00 %d\r\nX-Mozilla-Status: 0000\r\n"
        "X-Mozilla-Status2: 00000000\r\nX-PMMail-file: %lu   %s %s   %s%c   %lld bytes\r\n",
        stamp, when.tm_mday, when.tm_hour, when.tm_min, when.tm_year + 1900, k, name.c_str(), date,
        clock, half, static_cast<long long>(st.st_size));
    std::string& out = mailbox.bytes();
    out.append(header);

    const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    Body body(&out);
    if (fd >= 0) {
      auto left = static_cast<std::size_t>(st.st_size);
      while (left > 0) {
        const ssize_t n = read(fd, buffer.get(), std::min(left, kReadSize));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        left -= static_cast<std::size_t>(n);
        std::size_t used = static_cast<std::size_t>(n);
        // One end-of-file mark as the very last byte is not copied.
        if (left == 0 && buffer[used - 1] == '\x1a') --used;
        body.Feed(buffer.get(), buffer.get() + used, left == 0);
        mailbox.WriteIfFull();
      }
      close(fd);
    }
    body.Finish();
    std::snprintf(header, sizeof header, "%lu %s   %s   %s%c   %lld bytes\r\n", k, name.c_str(),
                  date, clock, half, static_cast<long long>(st.st_size));
    list.bytes().append(header);
    // A piece of the list goes out only behind the records it lists.
    mailbox.WriteIfFull();
    if (list.bytes().size() >= kWriteSize) {
      mailbox.Flush();
      list.Flush();
    }
  }
  mailbox.Close();
  list.Close();
  return 0;
}
