// What differs between the systems Blanko runs on, below the window: one
// file per system implements it, chosen by the build (platform_linux.cpp
// here), so that no other code asks which system it runs on.
#pragma once

#include <string>
#include <vector>

namespace blanko::platform {

// The folders, each ending in "/", in which outside programs are looked for
// by name, in order.
const std::vector<std::string>& program_folders();

// Makes a cleaned file visible where the system can hide files by a flag
// (Finder's hidden flag on macOS). Linux has no such flag: a name that
// begins with a dot is what hides a file, and cleaning keeps names.
void clear_hidden_flag(const std::string& path);

// Lets the memory of a file read whole (a photo, a package part) serve the
// next one: the allocator would otherwise map and unmap each, and every
// reading would pay for fresh pages. Called once, first thing in main.
void reuse_file_buffers();

}  // namespace blanko::platform
