/*
 * Pins down how ofResolveDataPath adds the data folder. Relative names get it in front, while
 * names already starting with it, POSIX absolute paths and a letter followed by a colon pass
 * through unchanged. The prefix can be switched off, and the folder replaced.
 */
#include <gtest/gtest.h>

#include "utils/datapath.h"

TEST(DataPath, PrefixRules) {
  const char* cases[][2] = {
      {"fab.mp3", "data/fab.mp3"},
      {"", "data/"},
      {"data/fab.mp3", "data/fab.mp3"},
      {"Data/fab.mp3", "data/Data/fab.mp3"},  // case-sensitive
      {"data", "data/data"},                  // shorter than the folder
      {"/tmp/fab.mp3", "/tmp/fab.mp3"},
      {"C:\\music\\fab.mp3", "C:\\music\\fab.mp3"},
      {"x:anything", "x:anything"},
      {"\\music\\fab.mp3", "data/\\music\\fab.mp3"},
      {"./fab.mp3", "data/./fab.mp3"},
      {"../fab.mp3", "data/../fab.mp3"},
  };
  for (const auto& c : cases) EXPECT_EQ(ofResolveDataPath(c[0]), c[1]) << c[0];
}

TEST(DataPath, CallerStringIsUnchanged) {
  const std::string name = "fab.mp3";
  EXPECT_EQ(ofResolveDataPath(name), "data/fab.mp3");
  EXPECT_EQ(name, "fab.mp3");
}

TEST(DataPath, SwitchOffReturnsEveryPathUnchanged) {
  ofDisableDataFolderPrefix();
  EXPECT_EQ(ofResolveDataPath(""), "");
  EXPECT_EQ(ofResolveDataPath("fab.mp3"), "fab.mp3");
  ofEnableDataFolderPrefix();
  EXPECT_EQ(ofResolveDataPath("fab.mp3"), "data/fab.mp3");
}

TEST(DataPath, FolderSetterIsUsedExactly) {
  ofSetDataFolder("media");
  // The folder is joined exactly as given, with no slash added, so "media" plus "fab.mp3" gives
  // "mediafab.mp3".
  EXPECT_EQ(ofResolveDataPath("fab.mp3"), "mediafab.mp3");
  EXPECT_EQ(ofResolveDataPath("media/fab.mp3"), "media/fab.mp3");
  // Restores the default folder with its slash, so later tests see the data/ prefix again.
  ofSetDataFolder("data/");
}
