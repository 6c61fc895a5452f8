// A data file that several homes may share through symbolic links: where
// the links end, a lock while it is read and replaced, and its save files,
// whose names tell which process wrote them.
#pragma once
#include <cstddef>
#include <string>

namespace kv::platform {

// The file that `name` stands for: `name` itself, or the end of its chain
// of symbolic links (a relative link read from the link's own directory).
// A link that ends nowhere gives the name it points at, so a save creates
// the file there.
std::string link_end(const char* name);

// The file at `path` opened for reading and locked exclusively; the lock
// is on the file that holds that name when it is granted (one renamed over
// it meanwhile is opened again).  Released with the object.
class LockedFile {
 public:
  enum class State { Locked, Missing, NotRegular, Busy, Failed };
  // Waits up to `wait_ms` for another holder to let go (State::Busy).
  LockedFile(const std::string& path, int wait_ms);
  ~LockedFile();
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;
  State state() const { return state_; }
  int error() const { return error_; }  // errno of Busy and Failed
  // Up to `capacity` bytes from the start; false on a read error.
  bool read_start(void* buf, std::size_t capacity, std::size_t& got) const;

 private:
  int fd_ = -1;
  State state_ = State::Failed;
  int error_ = 0;
};

// Where a save by process `pid` writes the new contents of `path` before
// renaming them over it: "<path>.<pid>.tmp", in the same directory.
std::string save_file_name(const std::string& path, long pid);
// The pid in a save file's name (the last part of a path) for the file
// `base`, or 0 when the name is no save file of it.
long save_file_pid(const std::string& name, const std::string& base);

enum class Replaced { Ok, CreateFailed, WriteFailed };
struct ReplaceResult {
  Replaced result;
  int error;  // errno of the failed step, 0 on success
};
// Writes `data` to this process's save file beside `path`, syncs it and
// renames it over `path`, then syncs the directory.  A link at `path`
// would be replaced: pass link_end().  On failure the save file is gone
// and `path` is as it was.
ReplaceResult replace_with_save_file(const std::string& path, const void* data,
                                     std::size_t size);

// Removes the save files beside `path` that a process which has ended
// left behind (killed half way through a save); the number removed.  A
// save file of a live process, one still locked by its writer, and every
// other name are left alone.
int remove_dead_save_files(const std::string& path);

}  // namespace kv::platform
