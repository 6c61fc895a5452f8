// Free-memory information of the host, in the order and units of the DPMI
// host's free-memory block (pages of 4 KB).
#pragma once
#include <cstdint>
#include <string_view>

namespace kv::platform {

// A figure the host does not supply.
constexpr std::uint64_t kFigureUnknown = 0xffffffff;
constexpr std::uint64_t kPageBytes = 4096;
// A resource limit that is not set.
constexpr std::uint64_t kNoLimit = ~std::uint64_t{0};

// Figures may exceed 32 bits on the host; they are kept whole.
struct FreeMemory {
  std::uint64_t largest_free_bytes;   // largest available free block, bytes
  std::uint64_t max_unlocked_pages;   // maximum unlocked page allocation
  std::uint64_t max_locked_pages;     // maximum locked page allocation
  std::uint64_t linear_space_pages;   // linear address space size
  std::uint64_t unlocked_pages;       // total number of unlocked pages
  std::uint64_t free_pages;           // total number of free pages
  std::uint64_t physical_pages;       // total number of physical pages
  std::uint64_t free_linear_pages;    // free linear address space
  std::uint64_t paging_file_pages;    // size of paging file / partition
};

// What the figures are made of, as read from the host.
struct HostMemory {
  std::string_view meminfo;            // text of /proc/meminfo
  std::uint64_t as_limit = kNoLimit;       // RLIMIT_AS, bytes
  std::uint64_t memlock_limit = kNoLimit;  // RLIMIT_MEMLOCK, bytes
  std::uint64_t address_top = 0;       // end of the highest user mapping, bytes (0: unknown)
  std::uint64_t vm_size = 0;           // this process's mapped size, bytes (0: unknown)
};

FreeMemory free_memory_from(const HostMemory& host);
FreeMemory free_memory();

}  // namespace kv::platform
