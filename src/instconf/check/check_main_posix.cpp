/*
 * Passes the checker's result on as the exit status; a standard exception is printed and ends in
 * somethingLeft.
 */
#include <iostream>

#include "instconf/app/argument_list.h"
#include "instconf/check/checker.h"

int main(int argc, char** argv) {
    try {
        return instconf::runChecker(instconf::argumentsFromArgv(argc, argv), std::cout, std::cerr);
    } catch (const std::exception& error) {
        std::cerr << "instconf-check: " << error.what() << "\n";
        return instconf::somethingLeft;
    }
}
