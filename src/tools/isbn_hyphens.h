// ISBNs written with their hyphens, as the International ISBN Agency's
// ranges part them: prefix, registration group, registrant (publisher),
// publication and check digit.
#pragma once

#include <string>
#include <string_view>

namespace tomel {

// The hyphenated form of an ISBN-13 (978 or 979) or ISBN-10 given as its
// digits: 978-4-10-101001-4, 4-10-101001-3, 978-0-306-40615-7. The check
// digit always stands apart; where the ranges leave a length undefined, the
// digits from there on stay together: after the group when its range has no
// registrant length or it has no ranges (978-1-06000000-1, 978-611-000000-0),
// after the prefix when the group's length is undefined (978-670000000-7).
// Anything but ten or thirteen digits (an ISBN-10 may end in X) comes back
// as it stands.
std::string HyphenatedIsbn(std::string_view digits);

// The same, appended to out.
void AppendHyphenatedIsbn(std::string& out, std::string_view digits);

}  // namespace tomel
