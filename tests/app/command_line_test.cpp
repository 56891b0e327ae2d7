// The program's answers to its command line, as a user at a terminal sees them.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

std::string ReadBack(std::FILE* file) {
    std::string text;
    std::rewind(file);
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file))
        text.push_back(static_cast<char>(c));
    return text;
}

struct Case {
    std::vector<const char*> args;  // after the program's name
    std::optional<int> status;
    const char* out;  // a part of standard output; "" for none at all
    const char* err;  // a part of standard error; "" for none at all
};

TEST(CommandLine, AnswersAsAUserExpects) {
    const Case cases[] = {
        {{}, std::nullopt, "", ""},
        {{"--help"}, 0, "Usage: orvanthe [--help | --version]", ""},
        {{"-h"}, 0, "--version  print the version and exit", ""},
        {{"--version"}, 0, "Orvanthe " ORVANTHE_VERSION "\n", ""},
        {{"--fullscreen"}, 2, "", "unknown option '--fullscreen'"},
        {{"-"}, 2, "", "unknown option '-'"},
        {{"--help", "--version"}, 2, "", "one option at most"},
        {{"--version", "extra"}, 2, "", "one option at most"},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv = {"orvanthe"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        ASSERT_NE(out, nullptr);
        ASSERT_NE(err, nullptr);
        const auto status = AnswerCommandLine(static_cast<int>(argv.size()), argv.data(), out, err);
        const std::string said = ReadBack(out);
        const std::string complained = ReadBack(err);
        std::fclose(out);
        std::fclose(err);
        SCOPED_TRACE(argv.size() > 1 ? argv[1] : "no arguments");
        EXPECT_EQ(status, c.status);
        if (*c.out == '\0') {
            EXPECT_EQ(said, "");
        } else {
            EXPECT_NE(said.find(c.out), std::string::npos) << said;
        }
        if (*c.err == '\0') {
            EXPECT_EQ(complained, "");
        } else {
            EXPECT_NE(complained.find(c.err), std::string::npos) << complained;
            // A complaint is one line.
            EXPECT_EQ(complained.find('\n'), complained.size() - 1) << complained;
        }
    }
}

}  // namespace
