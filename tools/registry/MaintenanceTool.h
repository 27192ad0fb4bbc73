#pragma once

// The program block of Mobrix: the default log, the start checks, the window and the data modules
// in their order, the message loop, and everything freed in reverse order. Returns the exit code.
int RunMaintenanceTool(int argc, char** argv);
