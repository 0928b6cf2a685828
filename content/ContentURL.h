// Content URLs: the names under which movies held in memory, and the files they name
// relative to themselves, are handed to the Flash component. Portable.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Recognises a content URL wherever it stands inside a longer URL.
inline constexpr std::wstring_view kContentURLMarker = L"46A10F369771449587DE913EFC0A258C";
// The name of every movie held in memory.
inline constexpr std::wstring_view kContentMovieName = L"E4ED7C01D28A43418DBF2CB92CC35E56.swf";
// Loaded before every content URL; it carries only 31 characters of the marker, so it
// is never a content URL itself.
inline constexpr std::wstring_view kFirstMovieURL = L"file://46A10F369771449587DE913EFC0A258";

// "Z:\FromMemory\<marker>\<id>\<movie name>".
std::wstring FormatContentURL(int32_t id);

// Finds the marker (either slash accepted), then "<separator><id>/<path>". The id must
// be a decimal 32-bit integer, else the URL is not a content URL. The path may be
// empty and may hold further slashes, which come back as "/".
bool ParseContentURL(std::wstring_view url, int32_t& id, std::wstring& path);

// Two content URLs are the same when id and path are; two other URLs when the texts
// are; a content URL is never the same as another URL.
bool SameContentURL(std::wstring_view a, std::wstring_view b);
