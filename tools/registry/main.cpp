/*
 * Runs the registry maintenance tool; its result becomes the process exit code.
 */
#include "tools/registry/MaintenanceTool.h"

int main(int argc, char** argv)
{
    return RunMaintenanceTool(argc, argv);
}
