// Whole-file reads and crash-safe replacement of small data files.
#pragma once
#include <cstddef>

namespace kv::platform {

enum class FileRead { Ok, NotOpened, Failed };
// Opens `name` read-only and reads up to `capacity` bytes from its start
// in one read; `got` receives the number of bytes read.
FileRead read_file_start(const char* name, void* buf, std::size_t capacity,
                         std::size_t& got);

enum class FileReplace { Ok, CreateFailed, WriteFailed };
// Writes `data` to a new file beside `name` and renames it over `name`.
// On any failure the new file is removed and `name` is left as it was.
FileReplace replace_file(const char* name, const void* data, std::size_t size);

}  // namespace kv::platform
