// kiv-cleaner-privileged: the root helper tool. The app copies it to a private folder and runs it
// as root with one argument, the encoded request; the answer is its standard output.
#include "PrivilegedService/RootTool.h"

int main(int argc, char** argv) { return kiv::RootTool::main(argc, argv); }
