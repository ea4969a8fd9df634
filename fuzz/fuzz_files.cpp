/*
 * Gives a fuzz target real files to work on: the folder is made on first use, and writing, reading
 * and counting all go through it.
 */
#include "fuzz_files.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "instconf/support/utf8.h"

namespace instconf::fuzz {
namespace {

namespace fs = std::filesystem;

// The process id keeps parallel fuzzers apart. Clearing the path first removes what an earlier
// process with the same id left behind when it crashed.
struct PrivateFolder {
    PrivateFolder() : path(fs::temp_directory_path() / ("instconf-fuzz-" + std::to_string(getpid()))) {
        fs::remove_all(path);
        fs::create_directory(path);
    }
    ~PrivateFolder() {
        // With an error code remove_all reports failure without throwing, which would end the
        // process in a destructor.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path path;
};

const fs::path& folder() {
    static const PrivateFolder privateFolder;
    return privateFolder.path;
}

}  // namespace

WideString writeInput(const std::string& name, const std::uint8_t* data, std::size_t size) {
    const fs::path path = folder() / name;
    // The temporary stream closes here, so the file is complete before its path is returned.
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                   static_cast<std::streamsize>(size));
    return decodeText(path.string());
}

std::string readFile(const std::string& name) {
    std::ifstream in(folder() / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::size_t entryCount() {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder()), fs::directory_iterator()));
}

}  // namespace instconf::fuzz
