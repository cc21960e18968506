/*
 * Gives the console and the window no setup in this build.
 */
#include "host/loader/platform.h"

void prepare_console() {}
void create_simulator_window() {}
void destroy_simulator_window() {}
