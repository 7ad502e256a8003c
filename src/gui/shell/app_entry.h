#pragma once
// The program's entry: command-line switches, the start-up probe, one
// instance per desktop, the main window and the event loop. Returns the
// process exit code.
namespace corvala {

int runCorvala(int argc, char **argv);

} // namespace corvala
