#pragma once

#include <string_view>

// The names an e-mail or web address is built from that the scanner knows, as data: the
// top-level domains that make a host name written alone an address ("shop24.com", "bbc.co.uk"),
// those said letter by letter, and the schemes a reader leaves unsaid. Words are compared as
// written, in lower case. Pure functions; any thread.
namespace sonavex::Numbers::WebAddressNames {

// Whether a host name written with no scheme, "www." or "@" ends in this top-level domain: the
// generic ones and the codes of countries whose sites the listener meets most, less those that
// are also a common file's extension ("pl", "py", "sh", "md", "in", "am", "ly", "info", "app")
// or a word of running text ("it", "is", "at", "be", "me", "no", "us", "to", "se"), where a point
// missing its blank or a file name would be read as an address.
bool isTopLevelDomain(std::string_view label);

// Whether the top-level domain is said letter by letter although it holds a vowel ("edu"), as
// every one of two letters is, a country's code ("uk", "io").
bool isSpeltTopLevelDomain(std::string_view label);

// Whether the scheme before "://" (or ":" for mail) is one the listener's browser or mail
// program adds, which a newsreader leaves unsaid ("http", "https", "mailto"), in any letter case.
bool isUnsaidScheme(std::string_view scheme);

}  // namespace sonavex::Numbers::WebAddressNames
