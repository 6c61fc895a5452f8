// Whole-file reads and writes, crash-safe replacement of small data files,
// and the scratch file's streams.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>

namespace kv::platform {

// Whether a link at the name is followed to the file it names, or refused.
enum class Links { Follow, Refuse };

// Link: a link stood at the name where links are refused.  NotRegular: a
// FIFO, device, socket or directory stood there (none of them is opened in
// a way that could wait or touch a device).
enum class FileRead { Ok, NotOpened, Failed, Link, NotRegular };
// Opens `name` read-only and reads up to `capacity` bytes from its start
// in one read; `got` receives the number of bytes read.  Only a regular
// file is read.
FileRead read_file_start(const char* name, void* buf, std::size_t capacity,
                         std::size_t& got, Links links);

// The directory part of a path ("." when it has none).
std::string dir_of(const std::string& path);
// Writes all of `data` to fd; false with errno set when it cannot.
bool write_all(int fd, const void* data, std::size_t size);

enum class FileCreate { Ok, CreateFailed, WriteFailed, Link, NotRegular };
// Creates `name`, or rewrites it when it exists, as the create-file
// service does: afterwards it holds `data` and nothing else.  Never through a link, and
// only into a regular file (Link, NotRegular: nothing was written).
FileCreate create_file(const char* name, const void* data, std::size_t size);

// Removes `name` without following a link.  True when nothing of that name
// is left (also when there was nothing).
bool remove_file(const char* name);

// A stream for writing and reading back a file that lives in memory only
// (memfd_create), named `name` for /proc's listings; null where the system
// cannot make one.  Needs no room on any disk.
std::FILE* create_memory_stream(const char* name);

// A stream for writing and reading back a new file beside `prefix`,
// readable by its owner only: one without a name where the file system can
// make it (`name` empty, gone with the stream), else one named `prefix`, a
// dot and a suffix no other file has, created exclusively (never over a
// file, never through a link), whose name `name` receives.  Null on failure.
std::FILE* create_scratch_stream(const char* prefix, std::string& name);
// The named one alone, where a file without a name cannot be made.
std::FILE* create_named_scratch_stream(const char* prefix, std::string& name);

}  // namespace kv::platform
