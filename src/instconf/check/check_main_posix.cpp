#include <iostream>

#include "instconf/app/argument_list.h"
#include "instconf/check/checker.h"
#include "instconf/config/page_memory.h"

int main(int argc, char** argv) {
    instconf::takePugixmlMemoryFromPages();  // for the whole process, as instconf does
    try {
        return instconf::runChecker(instconf::argumentsFromArgv(argc, argv), std::cout, std::cerr);
    } catch (const std::exception& error) {
        std::cerr << "instconf-check: " << error.what() << "\n";
        return instconf::somethingLeft;
    }
}
