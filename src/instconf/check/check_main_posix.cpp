#include <csignal>
#include <iostream>

#include "instconf/app/argument_list.h"
#include "instconf/check/checker.h"
#include "instconf/config/page_memory.h"

int main(int argc, char** argv) {
    instconf::takePugixmlMemoryFromPages();  // for the whole process, as instconf does
    // As instconf: a write past the file-size limit (the script handed to makensis) or
    // into a closed pipe fails as a write, and the report goes on.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        return instconf::runChecker(instconf::argumentsFromArgv(argc, argv), std::cout, std::cerr, std::cout);
    } catch (const std::exception& error) {
        std::cerr << "instconf-check: " << error.what() << "\n";
        return instconf::somethingLeft;
    }
}
