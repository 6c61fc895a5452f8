#include "platform/terminal/console_screen.h"

#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "platform/host/whole_file.h"

namespace kv::platform {

namespace {

constexpr std::size_t kHeader = 4;

// The whole device, or empty when it is not a screen dump.
std::string read_screen(const std::string& path) {
  std::string bytes = read_whole_file(path.c_str());
  if (bytes.size() < kHeader) return {};
  const std::size_t cells = static_cast<unsigned char>(bytes[0]) * static_cast<std::size_t>(static_cast<unsigned char>(bytes[1]));
  return bytes.size() == kHeader + 2 * cells ? bytes : std::string();
}

}  // namespace

std::string vcsa_path(std::uint64_t tty_device) {
  const auto dev = static_cast<dev_t>(tty_device);
  if (tty_device == 0 || major(dev) != 4 || minor(dev) < 1 || minor(dev) > 63) return {};
  return "/dev/vcsa" + std::to_string(minor(dev));
}

bool ConsoleScreen::save(std::uint64_t tty_device) {
  path_ = vcsa_path(tty_device);
  bytes_ = path_.empty() ? std::string() : read_screen(path_);
  return saved();
}

void ConsoleScreen::restore() const {
  if (!saved()) return;
  // A console of another size now would get the cells in the wrong places.
  const std::string now = read_screen(path_);
  if (now.size() < kHeader || now[0] != bytes_[0] || now[1] != bytes_[1]) return;
  const int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return;
  // The cells first, then the header's cursor position.
  std::string_view rest(bytes_);
  (void)!::pwrite(fd, rest.data() + kHeader, rest.size() - kHeader, kHeader);
  (void)!::pwrite(fd, rest.data(), kHeader, 0);
  ::close(fd);
}

}  // namespace kv::platform
