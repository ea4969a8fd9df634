// A plug-in of someone else's: a shared library that links instconf::core into itself, for a
// host that loads it at run time (plugin_host.cpp).
#include <instconf/instconf.h>

#include <cstring>

// The application's version from the document at config, into out (size bytes, at least
// one); false when the document does not load.
extern "C" bool pluginVersion(const char* config, char* out, std::size_t size) {
    instconf::InstallerConfig settings;
    if (!settings.load(std::string(config))) return false;
    const std::string version = instconf::encodeText(settings.getAppConfigure(u"ns_app_version"));
    std::strncpy(out, version.c_str(), size - 1);
    out[size - 1] = '\0';
    return true;
}
