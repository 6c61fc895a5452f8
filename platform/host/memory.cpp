// Free-memory figures taken from the host.
#include "platform/host/memory.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/host/whole_file.h"

namespace kv::platform {

namespace {

// The line of `text` that starts at `at`, without its newline; `at` moves
// past it.
std::string_view next_line(std::string_view text, std::size_t& at) {
  std::size_t end = text.find('\n', at);
  if (end == std::string_view::npos) end = text.size();
  const std::string_view line = text.substr(at, end - at);
  at = end + 1;
  return line;
}

// A "Name:   N kB" line of /proc/meminfo, in bytes.
std::optional<std::uint64_t> meminfo_bytes(std::string_view text, std::string_view name) {
  for (std::size_t at = 0; at < text.size();) {
    const std::string_view line = next_line(text, at);
    if (line.size() > name.size() && line.substr(0, name.size()) == name && line[name.size()] == ':') {
      const std::string rest(line.substr(name.size() + 1));
      char* stop = nullptr;
      const unsigned long long v = std::strtoull(rest.c_str(), &stop, 10);
      if (stop == rest.c_str()) return std::nullopt;
      const bool kb = rest.find("kB") != std::string::npos;
      return static_cast<std::uint64_t>(v) * (kb ? 1024 : 1);
    }
  }
  return std::nullopt;
}

std::uint64_t pages(std::optional<std::uint64_t> bytes) {
  return bytes ? *bytes / kPageBytes : kFigureUnknown;
}

std::uint64_t limit(int resource) {
  struct rlimit r {};
  if (::getrlimit(resource, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return kNoLimit;
  return r.rlim_cur;
}

}  // namespace

FreeMemory free_memory_from(const HostMemory& host) {
  const auto total = meminfo_bytes(host.meminfo, "MemTotal");
  const auto free = meminfo_bytes(host.meminfo, "MemFree");
  const auto avail = meminfo_bytes(host.meminfo, "MemAvailable");
  const auto locked = meminfo_bytes(host.meminfo, "Mlocked");
  const auto swap_total = meminfo_bytes(host.meminfo, "SwapTotal");
  const auto swap_free = meminfo_bytes(host.meminfo, "SwapFree");

  // Linear space: the address-space limit when one is set, else the span of
  // user addresses up to the highest mapping (the stack).
  std::optional<std::uint64_t> linear;
  if (host.as_limit != kNoLimit)
    linear = host.as_limit;
  else if (host.address_top)
    linear = host.address_top;
  std::optional<std::uint64_t> linear_free;
  if (linear && host.vm_size) linear_free = *linear > host.vm_size ? *linear - host.vm_size : 0;
  // What one allocation could still get: available memory, within the
  // address-space limit.
  std::optional<std::uint64_t> largest = avail;
  if (largest && host.as_limit != kNoLimit && host.vm_size)
    largest = std::min(*largest, host.as_limit > host.vm_size ? host.as_limit - host.vm_size : 0);

  FreeMemory m{};
  m.largest_free_bytes = largest ? *largest : kFigureUnknown;  // MemAvailable, capped by RLIMIT_AS
  m.max_unlocked_pages = (largest && swap_free) ? pages(*largest + *swap_free) : kFigureUnknown;  // + SwapFree
  m.max_locked_pages = largest ? pages(std::min(*largest, host.memlock_limit)) : kFigureUnknown;  // RLIMIT_MEMLOCK
  m.linear_space_pages = pages(linear);  // RLIMIT_AS or top of /proc/self/maps
  m.unlocked_pages = (total && swap_total && locked)
                         ? pages(*total + *swap_total - std::min(*locked, *total))
                         : kFigureUnknown;  // MemTotal + SwapTotal - Mlocked
  m.free_pages = pages(free);                // MemFree
  m.physical_pages = pages(total);           // MemTotal
  m.free_linear_pages = pages(linear_free);  // linear space less VmSize of /proc/self/status
  m.paging_file_pages = pages(swap_total);   // SwapTotal
  return m;
}

FreeMemory free_memory() {
  const std::string meminfo = read_whole_file("/proc/meminfo");
  HostMemory host;
  host.meminfo = meminfo;
  host.as_limit = limit(RLIMIT_AS);
  host.memlock_limit = limit(RLIMIT_MEMLOCK);
  // The highest user mapping ends the address space we can see.
  const std::string maps = read_whole_file("/proc/self/maps");
  for (std::size_t at = 0; at < maps.size();) {
    const std::string_view line = next_line(maps, at);
    const std::size_t dash = line.find('-');
    // "start-end perms ...": strtoull stops at the blank after the end.
    if (dash != std::string_view::npos && line.find("[vsyscall]") == std::string_view::npos)
      host.address_top = std::max(host.address_top, std::uint64_t{std::strtoull(line.data() + dash + 1, nullptr, 16)});
  }
  const std::string status = read_whole_file("/proc/self/status");
  if (const auto vm = meminfo_bytes(status, "VmSize")) host.vm_size = *vm;
  return free_memory_from(host);
}

}  // namespace kv::platform
