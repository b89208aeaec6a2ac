#pragma once
// Opens a file or a web address with the program the desktop chooses for it
// (xdg-open), started from an argument vector: the target reaches the opener
// as one untouched argument and can never become a command.
#include <string>

namespace vl4::sys {

// Start results, numbered as the link controls' error texts count them: a value
// above 32 means the opener started.
inline constexpr int kOpenStarted = 33;
inline constexpr int kOpenOutOfResources = 0;
inline constexpr int kOpenFileNotFound = 2;
inline constexpr int kOpenNoAssociation = 31;

// A local target (a path or a file: address) must exist (else kOpenFileNotFound);
// without the desktop's opener the result is kOpenNoAssociation, and a start that
// fails kOpenOutOfResources.
int OpenWithDesktop(const std::string& target);

// The program that opens targets ("xdg-open"); tests point it elsewhere.
void SetDesktopOpenerProgram(const std::string& program);
const std::string& DesktopOpenerProgram();

}  // namespace vl4::sys
