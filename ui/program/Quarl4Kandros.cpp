/*
 * Program entry: hands the arguments to RunQuarl4Kandros and returns its exit code.
 */
#include "ui/frame/Startup.h"

int main(int argc, char** argv)
{
    return RunQuarl4Kandros(argc, argv);
}
