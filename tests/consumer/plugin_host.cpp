// plugin_host PLUGIN CONFIG: loads the plug-in and prints the version that it reads from
// CONFIG; 1 when it cannot.
#include <dlfcn.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    void* plugin = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (plugin == nullptr) {
        std::printf("plugin_host: %s\n", dlerror());
        return 1;
    }
    using Version = bool (*)(const char*, char*, std::size_t);
    const auto version = reinterpret_cast<Version>(dlsym(plugin, "pluginVersion"));
    char text[64];
    if (version == nullptr || !version(argv[2], text, sizeof text)) return 1;
    std::puts(text);
    return dlclose(plugin) == 0 ? 0 : 1;
}
