#include "platform/interrupt.h"

volatile std::sig_atomic_t g_kavrellRunFlag = 1;
