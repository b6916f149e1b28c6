// The write-out's files on POSIX, for its tests: LPT1 and LPT2 (in any case) are the printer
// devices lp0 and lp1 of a device directory (/dev for system_output_files()). A printer is
// opened, never created: without the device nothing is written.
#pragma once

#include <memory>
#include <string>

#include "viewer/output_files.h"

std::unique_ptr<OutputFiles> make_posix_output_files(std::string device_dir);

// The device a name stands for in device_dir ("/dev/lp0" for LPT1), or "" for a plain name.
std::string printer_device(const char* name, const std::string& device_dir);
