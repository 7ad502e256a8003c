#pragma once

namespace corvala {

// The run part of the window state: how this run goes on and how it ends.
struct RunFlags {
    bool offline = false;           // no server: everything from the caches
    bool exitFlag = false;          // closing after a fatal start-up error: nothing is saved
    bool exitingForUpgrade = false; // closing for the upgrade: nothing is saved
    bool starStepDone = false;      // where the star texts come from is decided for this run
};

} // namespace corvala
