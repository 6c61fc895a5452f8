// Whole-file reads and writes, crash-safe replacement of small data files,
// and the scratch file's streams.
#pragma once
#include <cstddef>
#include <cstdio>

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

// Creates `name`, or truncates it when it exists, as the create-file
// service does, and writes `data` into it.
FileReplace create_file(const char* name, const void* data, std::size_t size);

// Removes `name` without following a link.  True when nothing of that name
// is left (also when there was nothing).
bool remove_file(const char* name);

// A stream for writing to `name`, created exclusively (never over a file,
// never through a link) and readable by its owner only; null on failure.
std::FILE* create_new_stream(const char* name);
// A stream for reading `name`, never through a link; null on failure.
std::FILE* open_read_stream(const char* name);

}  // namespace kv::platform
