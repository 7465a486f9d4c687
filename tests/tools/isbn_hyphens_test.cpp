// ISBN hyphens by the International ISBN Agency's ranges: the groups of each
// length, the registrant ranges on both sides of a boundary, the ranges and
// groups the ranges leave undefined, and the ISBN-10 forms beside them.
#include "tools/isbn_hyphens.h"

#include <gtest/gtest.h>

#include <iterator>

namespace tomel {
namespace {

struct Case {
  const char* digits;
  const char* hyphenated;
};

void ExpectHyphenated(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c)
    EXPECT_EQ(HyphenatedIsbn(c->digits), c->hyphenated) << c->digits;
}

TEST(IsbnHyphensTest, EveryKindOfGroupIsParted) {
  const Case cases[] = {
      // One-digit groups: English, French, German, Japanese, Russian, Chinese.
      {"9780306406157", "978-0-306-40615-7"},
      {"9780140268867", "978-0-14-026886-7"},
      {"9781402894626", "978-1-4028-9462-6"},
      {"9782070360024", "978-2-07-036002-4"},
      {"9783161484100", "978-3-16-148410-0"},
      {"9784101092058", "978-4-10-109205-8"},
      {"9784062934961", "978-4-06-293496-1"},
      {"9785170903603", "978-5-17-090360-3"},
      {"9785699401536", "978-5-699-40153-6"},
      {"9787020002207", "978-7-02-000220-7"},
      {"9787532145577", "978-7-5321-4557-7"},
      // Two digits (80-94).
      {"9788020371003", "978-80-203-7100-3"},
      {"9788437604947", "978-84-376-0494-7"},
      {"9788804530008", "978-88-04-53000-8"},
      {"9788995422311", "978-89-954223-1-1"},
      // Three digits: 600-649 and 950-989.
      {"9786167343006", "978-616-7343-00-6"},
      {"9789500704885", "978-950-07-0488-5"},
      {"9789890100007", "978-989-0-10000-7"},
      // Four and five digits.
      {"9789905215818", "978-9905-21-581-8"},
      {"9789992158104", "978-99921-58-10-4"},
      {"9789992112342", "978-99921-1-234-2"},
      {"9789990112344", "978-99901-12-34-4"},
      // Prefix 979: France, Korea, the United States.
      {"9791090636071", "979-10-90636-07-1"},
      {"9791189562014", "979-11-89562-01-4"},
      {"9798602745016", "979-8-6027-4501-6"},
  };
  ExpectHyphenated(std::begin(cases), std::end(cases));
}

TEST(IsbnHyphensTest, RegistrantRangesEndWhereTheRangesSay) {
  const Case cases[] = {
      {"9780199999996", "978-0-19-999999-6"}, {"9780200000000", "978-0-200-00000-0"},
      {"9784000000003", "978-4-00-000000-3"}, {"9784199999994", "978-4-19-999999-4"},
      {"9784200000008", "978-4-200-00000-8"}, {"9784699999991", "978-4-699-99999-1"},
      {"9784700000001", "978-4-7000-0000-1"}, {"9784849999990", "978-4-8499-9999-0"},
      {"9784850000002", "978-4-85000-000-2"}, {"9784900000004", "978-4-900000-00-4"},
      {"9784949999999", "978-4-949999-99-9"}, {"9784950000005", "978-4-9500000-0-5"},
      {"9786050299991", "978-605-02-9999-1"}, {"9786050300000", "978-605-030-000-0"},
  };
  ExpectHyphenated(std::begin(cases), std::end(cases));
}

TEST(IsbnHyphensTest, WhatTheRangesLeaveUndefinedStaysTogether) {
  const Case cases[] = {
      // A registrant range of no length, in a group that has others.
      {"9781060000001", "978-1-06000000-1"},
      {"9789891234565", "978-989-123456-5"},
      // Before the first range a group has.
      {"9789680050000", "978-968-005000-0"},
      // A group whose every range is undefined.
      {"9786110000000", "978-611-000000-0"},
      {"9789990200003", "978-99902-0000-3"},
      // A group of a known length that has no ranges.
      {"9786100000003", "978-610-000000-3"},
      // No group length at all.
      {"9786700000007", "978-670000000-7"},
      {"9790123456785", "979-012345678-5"},
  };
  ExpectHyphenated(std::begin(cases), std::end(cases));
}

TEST(IsbnHyphensTest, Isbn10sArePartedAsTheirIsbn13s) {
  const Case cases[] = {
      {"0306406152", "0-306-40615-2"}, {"1402894627", "1-4028-9462-7"},
      {"123456789X", "1-234-56789-X"}, {"316148410X", "3-16-148410-X"},
      {"4101092052", "4-10-109205-2"}, {"475610100X", "4-7561-0100-X"},
      {"517090360X", "5-17-090360-X"}, {"702000220X", "7-02-000220-X"},
      {"843760494X", "84-376-0494-X"}, {"8420000000", "84-200-0000-0"},
      {"9990112347", "99901-12-34-7"}, {"1060000008", "1-06000000-8"},
      {"6700000009", "670000000-9"},
  };
  ExpectHyphenated(std::begin(cases), std::end(cases));
}

TEST(IsbnHyphensTest, WhatIsNoIsbnComesBackAsItStands) {
  const Case cases[] = {
      {"", ""},
      {"123", "123"},
      {"97841010100", "97841010100"},
      {"978410101001X", "978410101001X"},
      {"41010100x3", "41010100x3"},
      {"4-10-101001-3", "4-10-101001-3"},
  };
  ExpectHyphenated(std::begin(cases), std::end(cases));
}

}  // namespace
}  // namespace tomel
