#pragma once
// The program's entry: command-line switches, the start-up probe, one
// instance per desktop, the main window and the event loop. Returns the
// process exit code.
namespace corvala {

// The values a shop fixes per build (the CORVALA_* CMake settings). main()
// hands them over, so a build with other values is only another main.
struct BuildValues {
    int proxyId = 0;
    int mainShopId = 0;
    int programVersion = 0;
    const char *defaultMemberPassword = "";
    const char *shopHost = "";
    const char *upgradePublicKey = ""; // hex; empty: this build never upgrades itself
};

int runCorvala(int argc, char **argv, const BuildValues &build);

} // namespace corvala
