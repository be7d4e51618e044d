#pragma once
// One small HTTP GET, used to fetch short texts such as the update notice.

#include <string>

namespace telvo::platform {

// Fetches Url (http or https only) into Body. Follows at most a few redirects, and only to http or
// https. True only for status 200; otherwise False with Error holding the status number, a blank
// and the status text where the server gave one, or the transport error. Body is empty on failure.
bool HttpGet(const std::string& Url, std::string& Body, std::string& Error,
             long TimeoutSeconds = 10);

}  // namespace telvo::platform
