/*
 * Copies argv from index 1, so an argc of 0 or 1 gives an empty list.
 */
#include "instconf/app/argument_list.h"

#include "instconf/support/utf8.h"

namespace instconf {

ArgumentList argumentsFromArgv(int argc, const char* const* argv) {
    ArgumentList arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(decodeText(argv[i]));
    return arguments;
}

}  // namespace instconf
