// A log file on the host: appended to by line, moved aside when it grows.
// Nothing here reports why it failed; a log is never worth stopping for.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace kv::platform {

// The size of the regular file `name`; false when it cannot be told, or
// something else stands there.
bool file_size(const char* name, std::uintmax_t& size);

// Opens `name` to append to it, made with `mode` when missing: never
// through a symbolic link at the name, and only a regular file (a FIFO or
// a device is neither waited on nor kept open).  -1 when it cannot.
int open_to_append(const char* name, mode_t mode);

// The line that says why the file `name`, which the variable `var` names,
// is not written: something that is no regular file stands there (a
// symbolic link, a FIFO, a device, a directory, a socket).  Empty when a
// regular file or nothing is there.
std::string not_a_file_line(const char* var, const char* name);

// Renames `from` to `to`, replacing `to`.
bool rename_over(const char* from, const char* to);

// Appends `text` to `name` with one write in append mode, so that lines of
// several writers never mix; as open_to_append opens it.  A new file is readable by its owner only, and
// missing directories on its way are made (owner only too).  A name that
// cannot take a write at once (a pipe nobody reads) fails rather than waits.
// A line that would take the file over the file-size limit is not written
// (the caller ignores SIGXFSZ: then no write goes past it either).
bool append_file(const char* name, std::string_view text);

}  // namespace kv::platform
