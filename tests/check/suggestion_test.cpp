#include "instconf/check/suggestion.h"

#include <gtest/gtest.h>

namespace instconf {
namespace {

const std::vector<std::string> settings = {"ns_app_displayname", "ns_app_internalname", "ns_app_version",
                                           "ns_app_publisher", "ns_app_legal"};

TEST(Suggestion, TheNameMeant) {
    const struct {
        const char* word;
        const char* meant;  // "" for none
    } cases[] = {
        {"NS_APP_VERSION", "ns_app_version"},       // letter case only
        {"ns_app_verison", "ns_app_version"},       // two letters swapped
        {"ns_app_versio", "ns_app_version"},        // one left out
        {"ns_app_versions", "ns_app_version"},      // one added
        {"ns_app_display_name", "ns_app_displayname"},
        {"ns_app_website", ""},                     // an unrelated name
        {"ns_app_version", ""},                     // the name itself needs no suggestion
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(probablyMeant(c.word, settings), c.meant) << c.word;
}

TEST(Suggestion, LetterCaseBeforeSlips) {
    // "Ns_App_Legal" is nearer to nothing but ns_app_legal in case; a slip elsewhere must not win.
    EXPECT_EQ(probablyMeant("Ns_App_Legal", {"ns_app_legan", "ns_app_legal"}), "ns_app_legal");
    EXPECT_TRUE(differsInCaseOnly("Installer", "installer"));
    EXPECT_FALSE(differsInCaseOnly("installer", "installer"));
    EXPECT_FALSE(differsInCaseOnly("installers", "installer"));
}

TEST(Suggestion, DidYouMeanSaysWhenLetterCaseCounts) {
    EXPECT_EQ(didYouMean("NS_APP_VERSION", settings), "; did you mean \"ns_app_version\" (letter case counts)?");
    EXPECT_EQ(didYouMean("ns_app_verison", settings), "; did you mean \"ns_app_version\"?");
    EXPECT_EQ(didYouMean("something_else", settings), "");
}

}  // namespace
}  // namespace instconf
