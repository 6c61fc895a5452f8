// A log file on the host: appended to by line, moved aside when it grows.
// Nothing here reports why it failed; a log is never worth stopping for.
#pragma once
#include <cstdint>
#include <string_view>

namespace kv::platform {

// The size of the file `name`; false when it cannot be told.
bool file_size(const char* name, std::uintmax_t& size);

// Renames `from` to `to`, replacing `to`.
bool rename_over(const char* from, const char* to);

// Appends `text` to `name` with one write in append mode, so that lines of
// several writers never mix.  A new file is readable by its owner only, and
// missing directories on its way are made (owner only too).  A name that
// cannot take a write at once (a pipe nobody reads) fails rather than waits.
// A line that would take the file over the file-size limit is not written
// (the caller ignores SIGXFSZ: then no write goes past it either).
bool append_file(const char* name, std::string_view text);

}  // namespace kv::platform
