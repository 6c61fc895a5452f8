// The accessor menu shared by the four menu programs: parameter set,
// program-wide state and the routines of the menu screen and its loop.
#pragma once
#include <cstdint>
#include <string_view>

namespace kv {

// What sets one accessor apart from the others.  Each menu program's own
// source holds its set as data.
struct AccessorParams {
  std::string_view code;        // own accessor code
  char listing;                 // listing letter in the editor, 'A'..'D'
  int slot_base;                // first name slot; paths start at base + 28
  std::string_view title;       // menu title, 62 characters
  std::string_view caption;     // selection caption, 26 characters
  std::string_view itm8;        // first EXIT line, 37 characters
  std::string_view itm9;        // second EXIT line, 37 characters
  std::string_view exit1_code;  // code the first EXIT line leads to
  std::string_view exit2_token; // quit token or own return token
  // Screen colours.
  std::uint8_t frame, backdrop, version_tag, title_box, caption_colour,
      help_tag, credit, field, number, item, exit;
  int max_args;                 // largest argument count, program name included
  bool has_clock;               // clock line, field, F4 tag and F4 key
  bool flush_std_at_start;      // standard output and input flushed at start
  int help_flag;                // argument of Accs_Help for F1
  // The accessor editor (Ctrl-E); null where the accessor has none.
  void (*editor)(char** ar_ptr, char* buf);
};

// The running program's parameter set (set by accessor_main; tests set it).
const AccessorParams& params();
void set_params(const AccessorParams& p);

constexpr int _ON = 1;
constexpr int _OFF = 0;

// Event loop flags.
extern int Idel_lop;
extern int LoadExeReady;

// Menu state: row of the selection bar (9..17), its column, and the item
// table indexes of the name and path under the bar.
extern int cur_ybase;
extern int cur_xbase;
extern int itm_sbcrp;
extern int pat_sbcrp;
extern char Itm_8[38];
extern char Itm_9[38];

void Set_screen(char** ar_ptr);
void Dwn_Arrow(char** ar_ptr);
void Up_Arrow(char** ar_ptr);
void Mouse_Ev_Hndle(char** ar_ptr);
void Enter_Key(char** ar_ptr);

// The whole program: start-up, event loop and shutdown.  Returns the exit
// status (0 on every path).
int accessor_main(int argc, char** argv, const AccessorParams& p);

}  // namespace kv
