// The OSD's text fitted to a width: shortened with "…" and broken over lines only between the
// clusters shaping forms, never inside a letter with its combining marks, an Arabic lam-alef or
// an emoji sequence; as long as fits, and no longer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fitText.h"

namespace {
const std::string ellipsis = "\u2026";

std::string repeated(const std::string& piece, int times) {
  std::string text;
  for (int k = 0; k < times; ++k) text += piece;
  return text;
}

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}
}  // namespace

TEST(FitText, ShortensBetweenClustersToTheWidestStartThatFits) {
  lumetraFittedFont fitted;
  ASSERT_TRUE(fitted.load("DejaVu Sans", 22));
  const ofFont& font = fitted.font();
  const struct {
    const char* what;
    std::string piece;  // repeated into a text far too wide; each piece is whole clusters
  } cases[] = {
      {"Latin", "Night Drive "},
      {"combining marks", "e\u0301\u0323a\u0308 "},                 // ẹ́ä, decomposed
      {"Arabic lam-alef", "\u0644\u0627\u0644\u0627\u0645 "},       // لالام: two lam-alef ligatures
      {"emoji sequences", "\U0001F469\u200D\U0001F469\u200D\U0001F467\U0001F44D\U0001F3FD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = repeated(c.piece, 40);
    // Widths that end at every place within a piece.
    for (float room = 200; room < 500; room += 3) {
      const std::string shown = fitted.shorten(text, room);
      ASSERT_TRUE(endsWith(shown, ellipsis)) << shown;
      EXPECT_LE(font.width(shown), room);
      const std::string start = shown.substr(0, shown.size() - ellipsis.size());
      ASSERT_EQ(text.compare(0, start.size(), start), 0) << "a start of the text";
      // The cut falls between letters that no mark, join or sequence ties.
      const std::string next = text.substr(start.size(), 4);
      for (const char* tied : {"\u0301", "\u0323", "\u0308", "\u0627", "\u200D", "\U0001F3FD"})
        EXPECT_NE(next.rfind(tied, 0), 0u) << "cut before a character tied to the one before it: " << shown;
      EXPECT_FALSE(endsWith(start, "\u200D")) << "cut after a joiner";
      // One more piece would not fit: the start is as long as it can be, give or take a piece.
      EXPECT_GT(font.width(text.substr(0, start.size() + c.piece.size()) + ellipsis), room);
    }
  }
  EXPECT_EQ(fitted.shorten("Night Drive", 300), "Night Drive") << "what fits stays as it is";
}

TEST(FitText, WrapsAtSpacesOverTwoLinesAndShortensTheSecond) {
  lumetraFittedFont fitted;
  ASSERT_TRUE(fitted.load("DejaVu Sans:bold", 44));
  const ofFont& font = fitted.font();
  const float room = 952;  // a 1000-pixel picture less its margins
  const std::string twoLines = "A Very Long Title That Goes On And On Past The Edge Of The Picture";
  const std::vector<std::string> wrapped = fitted.wrap(twoLines, room, 2);
  ASSERT_EQ(wrapped.size(), 2u);
  EXPECT_EQ(wrapped[0] + " " + wrapped[1], twoLines) << "broken at a space, nothing lost";
  for (const std::string& line : wrapped) EXPECT_LE(font.width(line), room) << line;
  EXPECT_GT(font.width(wrapped[0] + " " + wrapped[1].substr(0, wrapped[1].find(' '))), room)
      << "the first line holds as many words as fit";

  const std::string long300 = repeated("Symphonic Variations on a Theme ", 10).substr(0, 300);
  const std::vector<std::string> shortened = fitted.wrap(long300, room, 2);
  ASSERT_EQ(shortened.size(), 2u);
  EXPECT_TRUE(endsWith(shortened[1], ellipsis)) << shortened[1];
  for (const std::string& line : shortened) EXPECT_LE(font.width(line), room) << line;

  const std::string word = repeated("Lumetra", 30);  // no space to break at
  const std::vector<std::string> broken = fitted.wrap(word, room, 2);
  ASSERT_EQ(broken.size(), 2u);
  EXPECT_EQ(word.rfind(broken[0], 0), 0u);
  EXPECT_TRUE(endsWith(broken[1], ellipsis));
  EXPECT_EQ(fitted.wrap("Night Drive", room, 2), std::vector<std::string>{"Night Drive"});
}
