// The program's entry: builds the window on GTK and WebKit and runs the loop.
#pragma once

#include "blanko.h"

namespace blanko {

// Runs the application until its window is closed and gives the exit status.
// A fatal start-up failure ends the process with status 101 and a message on
// standard error. The only option is "--automation" (WebDriver tests).
// `updater` is the program's compiled-in update configuration; the tests'
// own build of the window passes theirs.
int run(int argc, char** argv, UpdaterSettings updater);

}  // namespace blanko
