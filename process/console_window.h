// A console window of the program's own, as Windows Explorer gives a console program that is
// double-clicked or has a file dropped on it: the window closes the moment the program ends,
// before anyone has read its last lines. Such a program is the only process on its console
// (a Command Prompt, or any program that started it there, is another), and asks for a key
// before it ends. On Linux a terminal outlives its programs: nothing to do.
#pragma once

// Whether this process is the only one on its console (GetConsoleProcessList), on a desktop
// that someone sees: a service, or a task scheduled to run when nobody is logged on, has a
// console that nobody can answer. False on Linux, and without a console.
bool alone_on_console();

// "Press any key to close this window." on standard error (after standard output's lines),
// then waits for a key pressed on the console itself, one typed before the question does not
// count. Nothing on Linux.
void wait_before_closing();
