// consumer CONFIG OUT: prints the application's version from CONFIG, then runs
// "-getconfigure CONFIG ns_app_publisher OUT" in-process. consumer --version: the version of
// the headers, then of the library linked in.
#include <instconf/instconf.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s %s\n", INSTCONF_VERSION_STRING, instconf::version());
        return 0;
    }
    if (argc != 3) return 2;
    const instconf::WideString config = instconf::decodeText(argv[1]);
    instconf::InstallerConfig settings;
    if (!settings.load(config)) return 1;
    std::puts(instconf::encodeText(settings.getAppConfigure(u"ns_app_version")).c_str());
    return instconf::queryConfigurationValue({u"-getconfigure", config, u"ns_app_publisher",
                                              instconf::decodeText(argv[2])})
               ? 0
               : 1;
}
