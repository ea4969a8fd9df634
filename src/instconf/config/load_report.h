#pragma once

#include <cstddef>
#include <string>

#include "instconf/config/document_encoding.h"

namespace instconf {

// What one ConfigReader::load found, for a program that explains why a document was not
// used. Nothing in instconf itself reads it.
struct LoadReport {
    enum class Outcome {
        notTried,     // no load yet
        loaded,       // the document is held
        unreadable,   // it cannot be opened or read, or is larger than 1 GiB
        empty,        // the file is empty
        malformed,    // it is not a well-formed XML document
        noInstaller,  // its top-level element is not "installer"
    };

    Outcome outcome = Outcome::notTried;
    // unreadable: the system's error text; malformed: the XML parser's description;
    // noInstaller: the name of the top-level element found, "" for none (all UTF-8).
    std::string reason;
    // malformed: where the parser found the fault, from 1, a character at a time (a line
    // ends at LF, CR LF or CR); 0 when the file could not be read again to count.
    std::size_t line = 0;
    std::size_t column = 0;
    // malformed, noInstaller and loaded: the encoding the document was read in.
    DocumentEncoding encoding = DocumentEncoding::utf8;
};

}  // namespace instconf
