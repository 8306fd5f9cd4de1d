// The program: no command line, no configuration, no console. Start-up opens
// the one window with the page and runs it until the window closes.

#include "app/program.hpp"

int main() { return kelva::app::runProgram(kelva::app::Program{}); }
