// A file read whole, for those whose size is not known before reading
// (/proc files, devices).
#pragma once
#include <string>

namespace kv::platform {

// The file's bytes; empty when it cannot be opened, and what came before
// a read that failed.  A read cut short by a signal is made again.
std::string read_whole_file(const char* path);

}  // namespace kv::platform
