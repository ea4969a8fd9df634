#include "commands/replace_all.h"

namespace instconf {

WideString replaceAll(const WideString& source, const WideString& placeholder, const WideString& value) {
    if (placeholder.empty()) return source;
    WideString result;
    std::size_t resume = 0;
    for (std::size_t found; (found = source.find(placeholder, resume)) != WideString::npos;) {
        result.append(source, resume, found - resume).append(value);
        resume = found + placeholder.size();
    }
    return result.append(source, resume, WideString::npos);
}

}  // namespace instconf
