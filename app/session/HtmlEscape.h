// HTML escaping for the session report and its image tags: every text that comes
// from the user or the databases goes into the report's HTML through HtmlEscape.
#pragma once

#include <string>
#include <string_view>

// The text with & < > " and ' written as character references.
std::string HtmlEscape(std::string_view text);
