#pragma once

#include <csignal>

// The run flag: 1 while the assembly may go on, cleared by the console interrupt handler
// (SIGINT, SIGQUIT, SIGHUP, SIGTERM). The scanner tests it before each character. This is
// the one piece of process-wide mutable state.
extern volatile std::sig_atomic_t g_kavrellRunFlag;
