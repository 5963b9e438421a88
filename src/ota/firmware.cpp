#include "ota/firmware.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif
#ifdef __linux__
#include <sys/mman.h>
#endif

#include "base/format.h"
#include "base/path.h"
#include "base/text.h"

namespace tavo {
namespace fs = std::filesystem;

namespace {

constexpr const char* changedText = "BIN изменился или имеет неверный размер. Выберите его заново";

fs::path pathOf(const std::string& utf8) { return utf8Path(utf8); }

Error platformError(const char* op, const std::string& path, int code) {
  return errorf(errc::io, "%s %s: %s", op, path, std::generic_category().message(code));
}

// The open file, closed on every way out.
struct openFile {
  int fd = -1;
  ~openFile() {
    if (fd < 0) return;
#ifdef _WIN32
    _close(fd);
#else
    ::close(fd);
#endif
  }
};

#ifdef _WIN32
using statBuf = struct _stat64;
int openRead(const fs::path& p) { return _wopen(p.c_str(), _O_RDONLY | _O_BINARY); }
int statOpen(int fd, statBuf& st) { return _fstat64(fd, &st); }
bool regular(const statBuf& st) { return (st.st_mode & _S_IFMT) == _S_IFREG; }
long long readSome(int fd, uint8_t* p, size_t n) { return _read(fd, p, unsigned(n)); }
#else
using statBuf = struct stat;
// Non-blocking so that a pipe put in the file's place is refused by the type check instead of
// blocking the open; regular files ignore the flag.
int openRead(const fs::path& p) { return ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); }
int statOpen(int fd, statBuf& st) { return ::fstat(fd, &st); }
bool regular(const statBuf& st) { return S_ISREG(st.st_mode); }
long long readSome(int fd, uint8_t* p, size_t n) {
  ssize_t r;
  do r = ::read(fd, p, n);
  while (r < 0 && errno == EINTR);
  return r;
}
#endif

// The image is read into fresh memory. For a large one, huge pages spare the kernel a page fault
// per 4 KiB, which otherwise costs more than the read itself; the advice is only a hint.
void preferHugePages([[maybe_unused]] void* p, [[maybe_unused]] size_t n) {
#ifdef __linux__
  if (n < (8u << 20)) return;
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pageSize <= 0) return;
  const uintptr_t page = uintptr_t(pageSize);
  const uintptr_t first = (reinterpret_cast<uintptr_t>(p) + page - 1) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + n) & ~(page - 1);
  if (end > first) (void)madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#endif
}

}  // namespace

bool hasBinExtension(std::string_view path) {
  size_t sep = path.find_last_of("\\/");
  size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || (sep != std::string_view::npos && dot < sep)) return false;
  return asciiLower(path.substr(dot)) == ".bin";
}

Result<uint64_t> acceptFirmwareFile(const std::string& utf8Path) {
  const auto refuse = [](const char* why) {
    return std::unexpected(
        Error{firmwareRefusal, std::make_shared<const Error>(makeError(errc::invalidInput, why)), errc::invalidInput});
  };
  if (utf8Path.empty()) return refuse("no file named");
  const fs::path p = pathOf(utf8Path);
  std::error_code ec;
  // A link counts as what it names: the read opens the file and checks its type once more.
  const fs::file_status st = fs::status(p, ec);
  if (ec || !fs::exists(st)) return refuse("not found");
  if (fs::is_directory(st)) return refuse("a directory");
  if (!fs::is_regular_file(st)) return refuse("not a regular file");
  const uint64_t size = fs::file_size(p, ec);
  if (ec) return refuse("not a regular file");
  if (size < 1) return refuse("empty");
  if (size > firmwareMaxSize) return refuse("larger than 64 MiB");
  if (!hasBinExtension(utf8Path)) return refuse("not a .bin file");
  return size;
}

Result<std::vector<uint8_t>> readFirmware(const std::string& utf8Path, uint64_t expectedSize) {
  return readFirmware(utf8Path, expectedSize, nullptr);
}

Result<std::vector<uint8_t>> readFirmware(const std::string& utf8Path, uint64_t expectedSize,
                                          const std::function<void()>& beforeRead) {
  const fs::path p = pathOf(utf8Path);
  openFile f;
  f.fd = openRead(p);
  if (f.fd < 0) return std::unexpected(platformError("open", utf8Path, errno));

  statBuf st{};
  if (statOpen(f.fd, st) != 0) return std::unexpected(platformError("stat", utf8Path, errno));
  if (uint64_t(st.st_size) != expectedSize || !regular(st) || expectedSize < 1 || expectedSize > firmwareMaxSize)
    return fail(errc::invalidInput, changedText);

  if (beforeRead) beforeRead();
  // One byte more than expected, so that a file that grew while being read shows.
  std::vector<uint8_t> buf;
  buf.reserve(size_t(expectedSize) + 1);
  preferHugePages(buf.data(), buf.capacity());
  buf.resize(size_t(expectedSize) + 1);
  size_t got = 0;
  while (got < buf.size()) {
    long long r = readSome(f.fd, buf.data() + got, std::min<size_t>(buf.size() - got, 1u << 20));
    if (r < 0) return std::unexpected(platformError("read", utf8Path, errno));
    if (r == 0) break;
    got += size_t(r);
  }
  if (got != expectedSize) return fail(errc::invalidInput, "BIN изменился во время чтения");
  buf.resize(got);
  return buf;
}

}  // namespace tavo
