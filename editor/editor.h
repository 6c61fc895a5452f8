// The accessor editor of the main accessor.
#pragma once

namespace kv {

void Accs_Edit(char** ar_ptr, char* buf);

// Input line filters of the editor's prompts.
int filt_inpt(int ch_cnt, char* ch_buf);
int filt_inptA(int ch_cnt2, char* ch_buf2);
int filt_inptA4(int ch_cnt2, char* ch_buf2);

int Edit_Cycl_HndlA(char** ar_ptr, char* buf, char sel);
int Edit_Cycl_HndlB(char** ar_ptr, char* buf, char sel, char selb);
int Edit_Cycl_HndlC(char** ar_ptr, char* buf, char sel, char seld);

}  // namespace kv
