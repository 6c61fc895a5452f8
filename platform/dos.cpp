// Placeholder process services until the real ones land.
#include "platform/dos.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace kv::platform {

bool file_present(const char* path) {
  struct stat st;
  return ::stat(path, &st) == 0;
}

int change_dir(const char* path) { return ::chdir(path); }

int run_command(const char* command_line) { return std::system(command_line); }

}  // namespace kv::platform
