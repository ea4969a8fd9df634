#include "instconf/version.h"

namespace instconf {

const char* version() { return INSTCONF_VERSION_STRING; }

}  // namespace instconf
