#include "instconf/config/document_encoding.h"

#include <algorithm>
#include <cctype>

#include "instconf/support/utf16.h"
#include "instconf/support/utf8.h"

namespace instconf {
namespace {

using namespace std::string_view_literals;

// ISO-8859-1 by every name the IANA registers for it.
constexpr std::string_view latin1Names[] = {"ISO-8859-1"sv, "ISO_8859-1"sv, "ISO_8859-1:1987"sv, "iso-ir-100"sv,
                                            "latin1"sv,     "l1"sv,         "IBM819"sv,          "CP819"sv,
                                            "csISOLatin1"sv};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view skipSpace(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    return text;
}

// The encoding that the XML declaration at the start of bytes names, or "".
std::string_view declaredEncoding(std::string_view bytes) {
    if (bytes.substr(0, 5) != "<?xml" || bytes.size() < 6 || !isSpace(bytes[5])) return {};
    std::string_view declaration = bytes.substr(5, bytes.find("?>") - 5);
    for (std::size_t at; (at = declaration.find("encoding")) != declaration.npos;) {
        const bool isName = at > 0 && isSpace(declaration[at - 1]);
        declaration.remove_prefix(at + 8);
        if (!isName) continue;
        std::string_view rest = skipSpace(declaration);
        if (rest.empty() || rest.front() != '=') return {};
        rest = skipSpace(rest.substr(1));
        if (rest.empty() || (rest.front() != '"' && rest.front() != '\'')) return {};
        const std::size_t end = rest.find(rest.front(), 1);
        return end == rest.npos ? std::string_view() : rest.substr(1, end - 1);
    }
    return {};
}

bool declaresLatin1(std::string_view bytes) {
    const std::string_view name = declaredEncoding(bytes);
    return std::any_of(std::begin(latin1Names), std::end(latin1Names),
                       [&](std::string_view latin1) { return equalsIgnoringCase(name, latin1); });
}

}  // namespace

DocumentEncoding documentEncoding(std::string_view bytes) {
    const std::string_view start = bytes.substr(0, 10);
    if (start.substr(0, 2) == "\xFF\xFE" || start == "<\0?\0x\0m\0l\0"sv) return DocumentEncoding::utf16le;
    if (start.substr(0, 2) == "\xFE\xFF" || start == "\0<\0?\0x\0m\0l"sv) return DocumentEncoding::utf16be;
    // Many documents declare ISO-8859-1 and are saved as UTF-8: the bytes decide.
    if (declaresLatin1(bytes) && !isValidUtf8(bytes)) return DocumentEncoding::latin1;
    return DocumentEncoding::utf8;
}

const char* encodingName(DocumentEncoding encoding) {
    switch (encoding) {
        case DocumentEncoding::utf8: return "UTF-8";
        case DocumentEncoding::utf16le: return "UTF-16LE";
        case DocumentEncoding::utf16be: return "UTF-16BE";
        case DocumentEncoding::latin1: return "ISO-8859-1";
    }
    return "";
}

WideString decodeDocument(std::string_view bytes, DocumentEncoding encoding) {
    switch (encoding) {
        case DocumentEncoding::utf8: return decodeText(bytes);
        case DocumentEncoding::utf16le: return decodeUtf16(bytes, ByteOrder::littleEndian);
        case DocumentEncoding::utf16be: return decodeUtf16(bytes, ByteOrder::bigEndian);
        case DocumentEncoding::latin1: break;
    }
    WideString text(bytes.size(), u'\0');
    std::transform(bytes.begin(), bytes.end(), text.begin(),
                   [](char byte) { return static_cast<unsigned char>(byte); });
    return text;
}

}  // namespace instconf
