#pragma once

#include <string>

namespace corvalis {

// Texts built from the publisher's settings, which the build fixes.

// The window's caption: the site name, a blank, "Corvalis".
std::string windowCaption();

// The site name, shown by the site link.
std::string publisherName();

// What the about button shows: name and version, a blank line, the site and
// the forum.
std::string aboutText();

// Where the site link leads.
std::string siteLinkAddress();

// Where the instructions link leads.
std::string instructionsAddress();

}  // namespace corvalis
