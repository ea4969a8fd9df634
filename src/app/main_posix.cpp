#include "app/argument_list.h"
#include "app/dispatch.h"

// Nothing is printed and the exit code is 0 whatever happens: a caller judges a run by the
// file it wrote.
int main(int argc, char** argv) {
    try {
        instconf::dispatchCommand(instconf::argumentsFromArgv(argc, argv));
    } catch (...) {
    }
    return 0;
}
