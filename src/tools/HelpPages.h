#pragma once
// The program's help pages: HTML files that the install step puts into the
// product data folder (beside the settings file), opened in the desktop's browser.
#include <string>

namespace vl4::help {

inline constexpr const char* kQuickStartGuide = "qsg4.html";
inline constexpr const char* kUserGuide = "ug4.html";
inline constexpr const char* kEqualiserHelp = "eqhelp.html";

// Sections of the User Guide that the Help menu and the About box's links open.
inline constexpr const char* kLessonsSection = "lessons";
inline constexpr const char* kHelpDeskSection = "help";
inline constexpr const char* kCreditsSection = "credits";

// The product data folder "Veltrano 4" (made when missing) joined with the page's name.
std::string HelpPagePath(const std::string& page);
// The page as a file: address, with a section ("#lessons") when one is given.
std::string HelpPageUrl(const std::string& page, const std::string& section = {});

}  // namespace vl4::help
