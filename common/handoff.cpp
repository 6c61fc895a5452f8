// Hand-off files: the argument relay through accs.tmp and the launch file.
#include "common/handoff.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace kv {

namespace {

// Removes a scratch file left behind, or planted there as a link, without
// following it.  False when something of that name stays.
bool remove_scratch() {
  if (::unlink(kScratchFile) == 0 || errno == ENOENT) return true;
  return false;
}

bool relay_write(const char* arg) {
  int fd = ::open(kScratchFile, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::FILE* f = ::fdopen(fd, "w");
  if (!f) {
    ::close(fd);
    return false;
  }
  bool ok = std::fprintf(f, "%s", arg) >= 0;
  if (std::fclose(f) != 0) ok = false;
  return ok;
}

// Reads the first word back, cut to capacity - 1 characters.
bool relay_read(char* out, std::size_t capacity) {
  int fd = ::open(kScratchFile, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  std::FILE* f = ::fdopen(fd, "r");
  if (!f) {
    ::close(fd);
    return false;
  }
  std::string word;
  int c;
  while ((c = std::fgetc(f)) != EOF && std::isspace(static_cast<unsigned char>(c))) {
  }
  while (c != EOF && !std::isspace(static_cast<unsigned char>(c))) {
    word.push_back(static_cast<char>(c));
    c = std::fgetc(f);
  }
  const bool ok = !std::ferror(f);
  std::fclose(f);
  if (!ok) return false;
  const std::size_t n = std::min(word.size(), capacity - 1);
  std::memcpy(out, word.data(), n);
  out[n] = '\0';
  return true;
}

}  // namespace

bool arg_relay(const char* arg, char* out, std::size_t capacity) {
  if (capacity == 0) return false;
  out[0] = '\0';
  if (!arg || !remove_scratch()) return false;
  bool ok = relay_write(arg) && relay_read(out, capacity);
  if (::unlink(kScratchFile) != 0 && errno != ENOENT) ok = false;
  if (!ok) out[0] = '\0';
  return ok;
}

LaunchBlock make_launch_block(std::string_view command, std::string_view code) {
  LaunchBlock block{};
  // The request and its zero byte must fit; the code always stays whole at
  // the end, so an over-long command part is cut (path slots hold 127).
  if (code.size() > kLaunchBlockSize - 1) code = code.substr(0, kLaunchBlockSize - 1);
  const std::size_t room = kLaunchBlockSize - 1 - code.size();
  if (command.size() > room) command = command.substr(0, room);
  std::memcpy(block.data(), command.data(), command.size());
  std::memcpy(block.data() + command.size(), code.data(), code.size());
  return block;
}

LaunchWrite write_launch_block(const LaunchBlock& block) {
  // Created or truncated, as the create-file service does.
  int fd = ::open(kLaunchFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return LaunchWrite::CreateFailed;
  const ssize_t n = ::write(fd, block.data(), block.size());
  const bool closed = ::close(fd) == 0;
  if (n != static_cast<ssize_t>(block.size()) || !closed) return LaunchWrite::WriteFailed;
  return LaunchWrite::Ok;
}

bool is_accessor_code(std::string_view code) {
  return code == kMainCode || code == kSub1Code || code == kSub2Code || code == kSub3Code;
}

LaunchRead read_launch_block(LaunchBlock& buf, std::size_t& got) {
  got = 0;
  int fd = ::open(kLaunchFile, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return LaunchRead::OpenFailed;
  ssize_t n;
  do {
    n = ::read(fd, buf.data(), buf.size());
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  if (n < 0) return LaunchRead::ReadFailed;
  got = static_cast<std::size_t>(n);
  return LaunchRead::Ok;
}

std::optional<LaunchRequest> split_request(const char* buf, std::size_t got) {
  const void* zero = std::memchr(buf, '\0', got);
  if (!zero) return std::nullopt;
  const std::string_view text(buf, static_cast<const char*>(zero) - buf);
  if (text.size() < 8) return std::nullopt;
  return LaunchRequest{text.substr(0, text.size() - 8), text.substr(text.size() - 8)};
}

RequestAction classify_request(std::string_view command, std::string_view code) {
  const auto begins = [command](std::string_view token) {
    return command.substr(0, token.size()) == token;
  };
  if (begins(kQuitToken)) return {RequestKind::Quit, {}};
  if (begins(kSub1Return) || begins(kSub2Return) || begins(kSub3Return))
    return {RequestKind::ReturnToMain, kMainCode};
  for (std::string_view sub : {kSub1Code, kSub2Code, kSub3Code})
    if (command == sub) return {RequestKind::SwitchSub, sub};
  return {RequestKind::Command, code};
}

}  // namespace kv
