#pragma once
// Engine.open_url: a strict URL check, then the operating system opens it
// (or, in suppressed runs, the request is only logged). Only web and mail
// links are opened: a file: URL or a custom protocol handler could launch
// local programs on behalf of a game script.
#include <string>
#include <string_view>

namespace game {

// Empty when the URL is acceptable, else the explanation for the script error.
std::string validate_url(std::string_view url);
// Opens (or logs, when suppressed) an accepted URL; false when the OS refused.
bool open_url(std::string_view url);
void set_open_url_suppressed(bool suppressed);

// What actually hands a URL to the OS (SDL_OpenURL by default): 0 on success,
// else nonzero with `error` filled. Tests install their own.
using UrlOpener = int (*)(const char* url, std::string& error);
void set_url_opener(UrlOpener opener);

}  // namespace game
