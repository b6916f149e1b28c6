/*
 * Answers no and returns at once, so callers need no platform check.
 */
#include "process/console_window.h"

bool alone_on_console() { return false; }

void wait_before_closing() {}
