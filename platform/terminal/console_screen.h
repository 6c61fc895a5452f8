// The Linux console has no alternate screen: where its screen can be read
// (/dev/vcsaN of the console, readable as root or in group tty), it is
// kept at start and written back when the text screen is left, cells,
// colours and cursor, as a terminal's alternate screen gives it back.
#pragma once
#include <cstdint>
#include <string>

namespace kv::platform {

// The screen device of a virtual console given the terminal's device
// number (/dev/ttyN, major 4, minors 1 to 63); empty for any other.
std::string vcsa_path(std::uint64_t tty_device);

class ConsoleScreen {
 public:
  // Reads the console's screen; false where it cannot be read.
  bool save(std::uint64_t tty_device);
  bool saved() const { return !bytes_.empty(); }
  // Writes it back, unless the console changed size meanwhile.
  void restore() const;

 private:
  std::string path_;
  std::string bytes_;  // rows, columns, cursor column, cursor row, then the cells
};

}  // namespace kv::platform
