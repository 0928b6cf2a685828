// Converting between UTF-8 (project files, console) and a Windows ANSI code page
// (payload texts).
#pragma once

#include <optional>
#include <string>

// nullopt when some character has no exact form in the code page.
std::optional<std::string> Utf8ToCodePage(const std::string& utf8, unsigned codePage);
std::string CodePageToUtf8(const std::string& ansi, unsigned codePage);
