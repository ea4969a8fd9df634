#include <iostream>

#include "instconf/app/argument_list.h"
#include "instconf/app/program_start_posix.h"
#include "instconf/check/checker.h"

// Set up as instconf is: a write past the file-size limit (the script handed to makensis)
// or into a closed pipe fails as a write, and the report goes on.
int main(int argc, char** argv) {
    instconf::startProgram();
    try {
        return instconf::runChecker(instconf::argumentsFromArgv(argc, argv), std::cout, std::cerr, std::cout);
    } catch (const std::exception& error) {
        std::cerr << "instconf-check: " << error.what() << "\n";
        return instconf::somethingLeft;
    }
}
