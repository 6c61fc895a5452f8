// The input queue: bytes from a descriptor to keys and mouse reports.
#include "platform/terminal/input_queue.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "platform/files/trace.h"

namespace kv::platform {

InputQueue::InputQueue(int fd, int wake_fd, std::function<Clock::time_point()> now, int esc_ms)
    : fd_(fd),
      wake_fd_(wake_fd),
      now_(std::move(now)),
      esc_timeout_(esc_ms > 0 ? esc_ms
                                      : platform::esc_timeout_ms(std::getenv("ESCDELAY"), std::getenv("SSH_CONNECTION"))) {
  if (!now_) now_ = [] { return Clock::now(); };
  if (trace_on() && esc_timeout_.count() != kEscTimeoutMs)
    trace_note("keys: a lone Esc waits " + std::to_string(esc_timeout_.count()) + " ms");
}

Key InputQueue::pop_key() {
  const Key k = keys_.front();
  keys_.pop_front();
  return k;
}

std::vector<MouseReport> InputQueue::take_mouse() {
  std::vector<MouseReport> out(mouse_.begin(), mouse_.end());
  mouse_.clear();
  return out;
}

int InputQueue::ms_until(Clock::time_point t) const { return platform::ms_until(t, now_()); }

void InputQueue::decode(std::string_view bytes, bool final) {
  std::vector<Key> k;
  std::vector<MouseReport> m;
  // KORVANE_CP437_INPUT: the editor sounds for a letter it cannot take.
  static const bool report_unmapped = [] {
    const char* v = std::getenv("KORVANE_CP437_INPUT");
    return v && std::string_view(v) == "1";
  }();
  dec_.report_unmapped = report_unmapped;
  decode_input(dec_, bytes, final, k, m);
  keys_.insert(keys_.end(), k.begin(), k.end());
  for (const MouseReport& r : m) {
    if (mouse_.size() >= kMaxMouse) mouse_.pop_front();
    mouse_.push_back(r);
  }
}

// Reads the bytes of one key or report (poll said at least one byte is
// there): never more than the sequence under way needs.
void InputQueue::read_some() {
  if (noted_ > 0 && bytes_waiting() < noted_) forget_arrivals();
  for (int i = 0; i < 64; ++i) {
    char b;
    const ssize_t got = ::read(fd_, &b, 1);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (got <= 0) {
      eof_ = true;
      trace_note("end of input");
      decode({}, true);
      return;
    }
    trace_in(std::string_view(&b, 1));
    // A byte that came too long after the sequence under way ends it,
    // however late both were read.
    const Clock::time_point at = arrival_of_next_byte();
    if (!dec_.pending.empty() && at >= last_byte_ + esc_timeout_) decode({}, true);
    last_byte_ = at;
    decode(std::string_view(&b, 1), false);
    if (dec_.pending.empty() || bytes_waiting() == 0) return;
  }
}

// Waits up to timeout_ms (-1: no limit) for input or a wake-up; reads
// what has arrived.
bool InputQueue::wait_input(int timeout_ms) {
  pollfd fds[2] = {{eof_ ? -1 : fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
  const int r = ::poll(fds, 2, timeout_ms);
  quiet_ = r == 0;
  if (r <= 0) {
    if (r < 0) woke_ = true;
    return false;
  }
  if (fds[1].revents) woke_ = true;
  if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
    read_some();
    return true;
  }
  return false;
}

int InputQueue::bytes_waiting() const {
  int avail = 0;
  return ::ioctl(fd_, FIONREAD, &avail) == 0 && avail > 0 ? avail : 0;
}

void InputQueue::note_arrivals(int avail) {
  if (avail < noted_) forget_arrivals();
  if (avail > noted_) {
    arrivals_.push_back({avail - noted_, now_()});
    noted_ = avail;
  }
}

InputQueue::Clock::time_point InputQueue::arrival_of_next_byte() {
  if (arrivals_.empty()) return now_();
  const Clock::time_point at = arrivals_.front().at;
  --noted_;
  if (--arrivals_.front().bytes == 0) arrivals_.pop_front();
  return at;
}

bool InputQueue::watch_until(Clock::time_point end) {
  woke_ = false;
  // With bytes waiting, a poll of the input returns at once: the count is
  // looked at again this often instead.
  constexpr int kLookMs = 2;
  for (;;) {
    note_arrivals(bytes_waiting());
    const int left = ms_until(end);
    if (left == 0) return false;
    const bool unread = noted_ > 0;
    pollfd fds[2] = {{unread || eof_ ? -1 : fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    const int r = ::poll(fds, 2, unread ? std::min(left, kLookMs) : left);
    if (r < 0 || (r > 0 && fds[1].revents)) {
      woke_ = true;
      return true;
    }
    // Ready without a byte: the input ended or hung up, which a read tells.
    if (r > 0 && (fds[0].revents & (POLLHUP | POLLERR)) && bytes_waiting() == 0) read_some();
  }
}

// A sequence cut short turns final once no byte followed it in time; the
// time left for it, -1 when nothing is pending.
int InputQueue::settle_pending() {
  if (dec_.pending.empty()) return -1;
  const int left = ms_until(last_byte_ + esc_timeout_);
  if (left > 0 && !eof_) return left;
  decode({}, true);
  return -1;
}

void InputQueue::read_available() {
  woke_ = false;
  for (int i = 0; i < 256 && !eof_ && wait_input(0); ++i) {
  }
  settle_pending();
}

bool InputQueue::wait_key(std::optional<Clock::time_point> deadline, bool stop_on_mouse) {
  woke_ = false;
  for (;;) {
    const int esc_left = settle_pending();
    if (!keys_.empty() || (eof_ && dec_.pending.empty())) return false;
    if (deadline && ms_until(*deadline) == 0) return false;
    if (woke_) return true;
    const std::size_t mouse_before = mouse_.size();
    int wait = deadline ? ms_until(*deadline) : -1;
    if (esc_left >= 0) wait = wait < 0 ? esc_left : std::min(wait, esc_left);
    wait_input(wait);
    if (stop_on_mouse && mouse_.size() > mouse_before) {
      settle_pending();
      return false;
    }
  }
}

void InputQueue::drop_typed() {
  trace_note("the keys typed are dropped");
  if (::isatty(fd_) == 1) {
    ::tcflush(fd_, TCIFLUSH);
  } else {
    // Not a terminal: what is there already is read and dropped.
    int n = 0;
    char buf[256];
    while ((n = bytes_waiting()) > 0 && ::read(fd_, buf, std::min<std::size_t>(sizeof buf, n)) > 0) {
    }
  }
  keys_.clear();
  mouse_.clear();
  forget_arrivals();
  dec_ = DecoderState{};
}

bool InputQueue::peek(int timeout_ms) {
  pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
  const int r = ::poll(fds, 2, timeout_ms);
  quiet_ = r == 0;
  woke_ = r > 0 && fds[1].revents;
  if (r > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
    if (const int n = bytes_waiting(); n > 0) {
      note_arrivals(n);
      return true;
    }
    read_some();
  }
  return false;
}

}  // namespace kv::platform
