#pragma once

namespace instconf {

// What the whole process of a program of the project shares, set up by its main and never
// by the library, which a host program may call: the record of the descriptors that the
// caller handed down, which alone count as its own streams (see callersHold); a standard
// stream that the caller closed is opened on /dev/null, as a daemon's are, so that no file
// of the run takes its number; a write into a closed pipe or past a file-size limit
// fails like any other write instead of ending the run by a signal; and pugixml takes its
// memory from the document's own pages.
void startProgram();

}  // namespace instconf
