// The program's entry: builds the window on GTK and WebKit and runs the loop.
#pragma once

namespace blanko {

// Runs the application until its window is closed and gives the exit status.
// A fatal start-up failure ends the process with status 101 and a message on
// standard error. The only option is "--automation" (WebDriver tests).
int run(int argc, char** argv);

}  // namespace blanko
