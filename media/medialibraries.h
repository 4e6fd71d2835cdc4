#pragma once

#include <QString>

namespace YVN {

// FFmpeg's libraries (and the hundred libraries they pull in) are not linked
// to the program: loading them took about half of the time before main().
// media/medialibraries.cpp defines every FFmpeg function the player calls;
// the first call loads the libraries, or waits for a load already started.

// Starts loading the libraries on a thread of their own and returns at once.
// The program calls it once its start-up is over, so that the first picture
// does not wait for the loader.
void PreloadMediaLibraries();

// Loads the libraries now if they are not loaded yet (blocking) and says
// whether the player can work; `problem` names what failed.
bool MediaLibrariesAvailable(QString* problem = nullptr);

// Whether any of the libraries is in the process, without loading it.
bool MediaLibrariesLoaded();

} // namespace YVN
