// A stand-in for the four menu programs in the loader's end-to-end tests.
// Each run takes the first line of STANDIN.TXT in the current directory
// (and removes it), logs its name and arguments to STANDIN.LOG, writes the
// launch request the line gives and ends with the line's return code.
//
// Line: [mouse ][wait ]RC REQUEST
//   mouse    first ask the terminal for mouse reports and hide the cursor,
//            as a menu does
//   wait     first read one line from the terminal (the test looks at the
//            screen meanwhile and then sends Enter)
//   RC       the return code
//   REQUEST  the request text (command part and code) written as a launch
//            block; "-" writes nothing, "nozero" writes 200 bytes without
//            a zero byte, "link:NAME" puts a link to NAME in the launch
//            file's place and "fifo" a FIFO; "<LF>" in it stands for a
//            line end
// Each run writes its process id to STANDIN.PID before it waits, and,
// where the test made STANDIN.ENV, the names in its environment on one
// line there (a large environment must not meet a test's file-size limit).
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "common/handoff.h"

int main(int argc, char** argv) {
  std::ifstream in("STANDIN.TXT");
  std::string line, rest, all;
  std::getline(in, line);
  for (std::string l; std::getline(in, l);) rest += l + "\n";
  in.close();
  { std::ofstream("STANDIN.TXT", std::ios::trunc) << rest; }

  {
    std::ofstream log("STANDIN.LOG", std::ios::app);
    std::string name = argv[0];
    if (const auto slash = name.rfind('/'); slash != std::string::npos) name = name.substr(slash + 1);
    log << name;
    for (int i = 1; i < argc; ++i) log << " [" << argv[i] << "]";
    log << "\n";
  }
  if (struct stat st; ::stat("STANDIN.ENV", &st) == 0) {
    std::ofstream env("STANDIN.ENV", std::ios::app);
    for (char** e = environ; *e; ++e) {
      const std::string var = *e;
      env << var.substr(0, var.find('=')) << ' ';
    }
    env << "\n";
  }
  if (line.empty()) return 99;  // no action left: the test went wrong
  { std::ofstream("STANDIN.PID", std::ios::trunc) << ::getpid() << "\n"; }

  if (line.rfind("mouse ", 0) == 0) {
    line = line.substr(6);
    std::fputs("\x1b[?1000h\x1b[?1006h\x1b[?25l", stdout);
    std::fflush(stdout);
  }

  if (line.rfind("wait ", 0) == 0) {
    line = line.substr(5);
    // One key, read without line editing: the test's Enter may reach the
    // terminal while the loader still has it in raw mode, where no line
    // discipline turns it into an end of line.
    termios saved {};
    const bool tty = ::tcgetattr(0, &saved) == 0;
    if (tty) {
      termios raw = saved;
      raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
      raw.c_cc[VMIN] = 1;
      raw.c_cc[VTIME] = 0;
      ::tcsetattr(0, TCSANOW, &raw);
    }
    char key = 0;
    while (::read(0, &key, 1) == 1 && key != '\r' && key != '\n') {
    }
    if (tty) ::tcsetattr(0, TCSANOW, &saved);
  }
  const std::size_t blank = line.find(' ');
  const int rc = std::stoi(line.substr(0, blank));
  const std::string given = blank == std::string::npos ? "-" : line.substr(blank + 1);
  std::string request;
  for (std::size_t i = 0; i < given.size(); ++i) {
    if (given.compare(i, 4, "<LF>") == 0) {
      request += '\n';
      i += 3;
    } else {
      request += given[i];
    }
  }
  if (request.rfind("link:", 0) == 0 || request == "fifo") {
    std::remove("ACCSLNCH.DAT");
    const int made = request == "fifo" ? ::mkfifo("ACCSLNCH.DAT", 0600)
                                       : ::symlink(request.substr(5).c_str(), "ACCSLNCH.DAT");
    if (made != 0) return 97;
  } else if (request == "nozero") {
    std::ofstream("ACCSLNCH.DAT", std::ios::binary | std::ios::trunc) << std::string(200, 'A');
  } else if (request != "-") {
    if (kv::write_launch_block(kv::make_launch_block(request, "")) != kv::LaunchWrite::Ok) return 98;
  }
  return rc;
}
