// A fresh temporary directory made current for one test, and left again.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// Changes the current directory of the whole process while the object lives, so nested objects
// must end in reverse order.
class TmpCwd {
 public:
  TmpCwd() {
    char tmpl[] = "/tmp/kvtest-XXXXXX";
    path_ = ::mkdtemp(tmpl);
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~TmpCwd() {
    std::filesystem::current_path(old_);
    // Taking an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
  std::filesystem::path old_;
};
