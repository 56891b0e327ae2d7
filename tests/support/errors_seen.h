// What a piece of a test writes on standard error, caught in a file for as long as it runs.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

namespace testsupport {

class ErrorsSeen {
  public:
    ErrorsSeen() : file_(std::tmpfile()), saved_(dup(2)) {
        std::fflush(stderr);
        dup2(fileno(file_), 2);
    }
    ~ErrorsSeen() {
        Restore();
        std::fclose(file_);
    }
    ErrorsSeen(const ErrorsSeen&) = delete;
    ErrorsSeen& operator=(const ErrorsSeen&) = delete;

    // Everything written so far; standard error is its own again from here on.
    std::string Text() {
        Restore();
        std::string text;
        std::rewind(file_);
        for (int c; (c = std::fgetc(file_)) != EOF;) text.push_back(static_cast<char>(c));
        return text;
    }

  private:
    void Restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        saved_ = -1;
    }
    std::FILE* file_;
    int saved_;
};

}  // namespace testsupport
