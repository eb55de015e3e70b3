// Tests for the case-insensitive resolution of the paths the program forms,
// through the file layer on real files in a scratch directory, with the
// directory listings and tries it costs.
#include "files/path_resolver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "files/files.h"
#include "platform/posix_platform.h"
#include "testing/error_of.h"
#include "testing/files_fixture.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;

class PathResolverTest : public FilesFixture {
 protected:
  // The directories here are small, found in by listing them; the tests of
  // large ones make their own.
  PathResolverTest() { fs_.ShowDirectoriesAs(0); }

  std::string ReadThrough(Files& files, const std::string& formed) {
    TextReader& reader = files.OpenForReading(kMainChannel, formed);
    std::string line = reader.AtEnd() ? "" : reader.ReadLine();
    files.Close(kMainChannel);
    return line;
  }
  std::string ReadThrough(const std::string& formed) { return ReadThrough(files_, formed); }
  // Makes the directory's modification time distinct from any change a test
  // makes afterwards.
  void AgeDirectory(const std::string& path) {
    fs::last_write_time(fs::path(dir()) / path, fs::file_time_type::clock::now() - std::chrono::hours(24));
  }
};

// The real file system, with one directory listed as every case variant of
// one name but the lower-case one: more names than any test could create.
class CaseTwinsFileSystem : public PosixFileSystem {
 public:
  CaseTwinsFileSystem(std::string dir, std::string name) : dir_(std::move(dir)), name_(std::move(name)) {}
  int List(const std::string& dir, std::vector<std::string>* names) override {
    if (dir != dir_) return PosixFileSystem::List(dir, names);
    names->clear();
    for (uint64_t bits = 1; bits < (uint64_t{1} << name_.size()); ++bits) {
      std::string variant = name_;
      for (size_t i = 0; i < variant.size(); ++i) {
        if ((bits >> i) & 1) variant[i] = static_cast<char>(variant[i] - 'a' + 'A');
      }
      names->push_back(std::move(variant));
    }
    return 0;
  }

 private:
  std::string dir_;
  std::string name_;
};

TEST_F(PathResolverTest, DirectoryOfCaseTwinsIsListedInLinearTime) {
  // 262,143 names that fold to the same letters. Kept in one probe run of
  // the table, each name would be compared with every one before it: some
  // 3.4e10 comparisons, many minutes; in chains, a fraction of a second.
  MakeDir("twins");
  CaseTwinsFileSystem twins("twins", "abcdefghijklmnopqr");
  PathResolver resolver(twins);
  EXPECT_EQ(resolver.Resolve("twins/abcdefghijklmnopqr"), "twins/ABCDEFGHIJKLMNOPQR");
  EXPECT_EQ(resolver.Resolve("twins/ABCDEFGHIJKLMNOPQr"), "twins/ABCDEFGHIJKLMNOPQr");
  EXPECT_EQ(resolver.listings(), 1);
}

TEST_F(PathResolverTest, FormedPathsFindFilesInAnyLetterCase) {
  WriteFile("mail/bb12.msg", "text of 12");
  WriteFile("a/b/c.txt", "deep");
  const std::string kPaths[] = {
      "mail/bb12.msg", "MAIL/BB12.MSG", "Mail/Bb12.Msg", "MAIL\\BB12.MSG",
      "./MAIL/BB12.MSG", "MAIL//BB12.MSG", dir() + "/MAIL/BB12.MSG", dir() + "\\MAIL\\BB12.MSG",
  };
  for (const std::string& path : kPaths) {
    SCOPED_TRACE(path);
    std::string line;
    EXPECT_EQ(ErrorOf([&] { line = ReadThrough(path); }), 0);
    EXPECT_EQ(line, "text of 12");
  }
  EXPECT_EQ(ReadThrough("A\\B\\C.TXT"), "deep");
}

TEST_F(PathResolverTest, ExactCaseWinsOverOtherCases) {
  WriteFile("DATA.TXT", "upper");
  WriteFile("Data.txt", "mixed");
  WriteFile("data.txt", "lower");
  // Before any listing of the directory, and after one.
  Files fresh(fs_);
  EXPECT_EQ(ReadThrough(fresh, "data.txt"), "lower");
  EXPECT_EQ(ReadThrough("dAtA.TxT"), "lower");  // no exact match: the lower case first
  EXPECT_EQ(files_.resolver().listings(), 1);
  EXPECT_EQ(ReadThrough("data.txt"), "lower");
  EXPECT_EQ(ReadThrough("Data.txt"), "mixed");
  EXPECT_EQ(ReadThrough("DATA.TXT"), "upper");
}

TEST_F(PathResolverTest, LowerCaseElseTheFirstCaseVariantInByteOrderWins) {
  WriteFile("mail/bB12.MSG", "bB");
  WriteFile("mail/Bb12.msg", "Bb");
  WriteFile("mail/BB12.msg", "BB");
  WriteFile("Docs/x.txt", "Docs");
  WriteFile("dOCS/x.txt", "dOCS");
  EXPECT_EQ(ReadThrough("mail/BB12.MSG"), "BB");
  EXPECT_EQ(ReadThrough("DOCS/X.TXT"), "Docs");
  // The name in lower case comes before every other variant.
  WriteFile("mail/bb12.msg", "bb");
  WriteFile("docs/x.txt", "docs");
  Files fresh(fs_);
  EXPECT_EQ(ReadThrough(fresh, "mail/BB12.MSG"), "bb");
  EXPECT_EQ(ReadThrough(fresh, "DOCS/X.TXT"), "docs");
}

TEST_F(PathResolverTest, CreatedFileKeepsItsLastComponentAsWritten) {
  MakeDir("out");
  files_.OpenForAppending(kReportChannel, "OUT/New.Txt");
  files_.CloseAll();
  EXPECT_EQ(Entries("out"), (std::vector<std::string>{"New.Txt"}));
  EXPECT_FALSE(Exists("OUT"));
}

TEST_F(PathResolverTest, AppendingFindsAnExistingFileInAnotherCase) {
  WriteFile("hold.out", "head\r\n");
  files_.OpenForAppending(kReportChannel, "HOLD.OUT");
  files_.Write(kReportChannel, "entry\r\n");
  files_.CloseAll();
  EXPECT_EQ(Entries(), (std::vector<std::string>{"hold.out"}));
  EXPECT_EQ(ReadFile("hold.out"), "head\r\nentry\r\n");
}

TEST_F(PathResolverTest, NamesThatExistAsWrittenCostNoListing) {
  WriteFile("mail/BB1.MSG", "one");
  EXPECT_EQ(ReadThrough("mail/BB1.MSG"), "one");
  EXPECT_EQ(files_.resolver().listings(), 0);
}

TEST_F(PathResolverTest, LargeDirectoryIsListedOnce) {
  constexpr int kFiles = 3000;
  for (int i = 1; i <= kFiles; ++i) WriteFile("mail/bb" + std::to_string(i) + ".msg", std::to_string(i));
  for (int i = 1; i <= kFiles; ++i) {
    const std::string name = "mail/BB" + std::to_string(i) + ".MSG";
    std::string line;
    ASSERT_EQ(ErrorOf([&] { line = ReadThrough(name); }), 0) << name;
    ASSERT_EQ(line, std::to_string(i)) << name;
  }
  EXPECT_EQ(files_.resolver().listings(), 1);
}

TEST_F(PathResolverTest, NamesWithOtherCasesBesideThemAreFoundInAnyLookupOrder) {
  // Lookups in the listing's own order take a shortcut past the table; a
  // name with a twin of another letter case must not.
  constexpr int kNames = 120;
  auto expected = [](int i) {
    if (i % 11 == 0) return "BB" + std::to_string(i) + ".MSG";  // as formed
    if (i % 7 == 0) return "Bb" + std::to_string(i) + ".msg";   // before "bB" in byte order
    return "bB" + std::to_string(i) + ".msg";
  };
  for (int i = 1; i <= kNames; ++i) {
    const std::string n = std::to_string(i);
    WriteFile("mail/bB" + n + ".msg", "mail/bB" + n + ".msg");
    if (i % 7 == 0) WriteFile("mail/Bb" + n + ".msg", "mail/Bb" + n + ".msg");
    if (i % 11 == 0) WriteFile("mail/BB" + n + ".MSG", "mail/BB" + n + ".MSG");
  }
  std::vector<int> listing_order;
  for (const auto& entry : fs::directory_iterator(fs::path(dir()) / "mail")) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("bB", 0) == 0) listing_order.push_back(std::stoi(name.substr(2)));
  }
  std::vector<int> backwards(listing_order.rbegin(), listing_order.rend());
  std::vector<int> ascending(kNames);
  for (int i = 0; i < kNames; ++i) ascending[static_cast<size_t>(i)] = i + 1;
  for (const std::vector<int>* order : {&listing_order, &backwards, &ascending}) {
    for (const int i : *order) {
      ASSERT_EQ(ReadThrough("mail/BB" + std::to_string(i) + ".MSG"), "mail/" + expected(i)) << i;
    }
  }
  EXPECT_EQ(files_.resolver().listings(), 1);
}

TEST_F(PathResolverTest, FileTheProgramCreatesIsFoundWithoutANewListing) {
  WriteFile("mail/bb1.msg", "one");
  AgeDirectory("mail");
  EXPECT_EQ(ReadThrough("mail/BB1.MSG"), "one");
  ASSERT_EQ(files_.resolver().listings(), 1);

  files_.OpenForAppending(kTextChannel, "mail/NEW.MSG");
  files_.Write(kTextChannel, "new");
  files_.CloseAll();
  EXPECT_EQ(ReadThrough("mail/new.msg"), "new");
  EXPECT_EQ(ReadThrough("mail/New.Msg"), "new");
  EXPECT_EQ(files_.resolver().listings(), 1);
  EXPECT_EQ(Entries("mail"), (std::vector<std::string>{"NEW.MSG", "bb1.msg"}));
}

TEST_F(PathResolverTest, ManyCreatedFilesStayFoundInEveryCase) {
  // More creations than the listing keeps apart before merging them in.
  WriteFile("mail/bb0.msg", "zero");
  AgeDirectory("mail");
  EXPECT_EQ(ReadThrough("mail/BB0.MSG"), "zero");
  constexpr int kCreated = 2500;
  for (int i = 1; i <= kCreated; ++i) {
    files_.OpenForAppending(kTextChannel, "mail/BB" + std::to_string(i) + ".MSG");
    files_.Write(kTextChannel, std::to_string(i));
    files_.CloseAll();
  }
  for (int i = 0; i <= kCreated; i += 7) {
    EXPECT_EQ(ReadThrough("mail/bb" + std::to_string(i) + ".msg"), i == 0 ? "zero" : std::to_string(i));
  }
  EXPECT_EQ(files_.resolver().listings(), 1);
  EXPECT_EQ(Entries("mail").size(), static_cast<size_t>(kCreated + 1));
}

TEST_F(PathResolverTest, FileSomeoneElseCreatesAfterTheListingIsFound) {
  WriteFile("mail/bb1.msg", "one");
  AgeDirectory("mail");
  EXPECT_EQ(ReadThrough("mail/BB1.MSG"), "one");

  WriteFile("mail/bb2.msg", "two");  // by the host, behind the program's back
  EXPECT_EQ(ReadThrough("mail/BB2.MSG"), "two");
  EXPECT_EQ(files_.resolver().listings(), 2);
}

TEST_F(PathResolverTest, DeletingAFileDoesNotHideWhatSomeoneElseCreated) {
  WriteFile("mail/bb1.msg", "one");
  WriteFile("mail/old.txt", "old");
  AgeDirectory("mail");
  EXPECT_EQ(ReadThrough("mail/BB1.MSG"), "one");

  WriteFile("mail/bb2.msg", "two");  // by the host, behind the program's back
  files_.Delete("mail/OLD.TXT");
  EXPECT_FALSE(Exists("mail/old.txt"));
  std::string line;
  EXPECT_EQ(ErrorOf([&] { line = ReadThrough("mail/BB2.MSG"); }), 0);
  EXPECT_EQ(line, "two");
  // A deleted file is no longer found.
  EXPECT_EQ(ErrorOf([&] { files_.OpenForReading(kMainChannel, "mail/OLD.TXT"); }), kFileNotFound);
}

TEST_F(PathResolverTest, LargeAndSmallDirectoriesGiveTheSameAnswers) {
  // A large directory is searched by trying letter-case variants, a small
  // one by its listing; the file found must be the same.
  struct Case {
    std::vector<std::string> files;  // each holds its own name
    std::string formed;
    std::string found;  // "" when none is
  };
  const Case kCases[] = {
      {{"mail/bb12.msg"}, "mail/BB12.MSG", "mail/bb12.msg"},
      {{"mail/Bb12.Msg"}, "mail/BB12.MSG", "mail/Bb12.Msg"},
      {{"mail/bB12.MSG", "mail/Bb12.msg", "mail/BB12.msg"}, "mail/BB12.MSG", "mail/BB12.msg"},
      {{"mail/bb12.msg", "mail/BB12.msg"}, "mail/bb12.msg", "mail/bb12.msg"},  // exact wins
      {{"mail/DATA.TXT", "mail/Data.txt", "mail/data.txt"}, "mail/dAtA.TxT", "mail/data.txt"},  // lower first
      {{"mail/Bb12.msg", "mail/bb12.msg"}, "mail/BB12.MSG", "mail/bb12.msg"},
      {{"mail/DATA.TXT", "mail/Data.txt"}, "mail/data.txt", "mail/DATA.TXT"},
      {{"mail/1234-5"}, "mail/1234-5", "mail/1234-5"},                  // no letters
      {{"mail/bb13.msg"}, "mail/BB12.MSG", ""},
  };
  for (const int64_t size : {int64_t{0}, int64_t{1} << 30}) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.formed + (size == 0 ? " small" : " large"));
      ClearScratch();
      MakeDir("mail");
      for (const std::string& file : c.files) WriteFile(file, file);
      SizedDirectoryFileSystem sized(size);
      Files files(sized);
      std::string line;
      const int err = ErrorOf([&] { line = ReadThrough(files, c.formed); });
      EXPECT_EQ(err, c.found.empty() ? kFileNotFound : 0);
      EXPECT_EQ(line, c.found);
      if (size != 0) {
        EXPECT_EQ(files.resolver().listings(), 0);
      }
    }
  }
}

TEST_F(PathResolverTest, TriesInALargeDirectoryGiveWayToOneListing) {
  constexpr int kFiles = 40;
  for (int i = 1; i <= kFiles; ++i) WriteFile("mail/Bb" + std::to_string(i) + ".msg", std::to_string(i));
  // Room for a few names of five letters (the lower case, then 32 variants)
  // before a listing costs less than trying more.
  SizedDirectoryFileSystem sized(20 * 5 * 100);
  Files files(sized);
  for (int i = 1; i <= kFiles; ++i) {
    std::string line;
    ASSERT_EQ(ErrorOf([&] { line = ReadThrough(files, "mail/BB" + std::to_string(i) + ".MSG"); }), 0);
    EXPECT_EQ(line, std::to_string(i));
    EXPECT_EQ(files.resolver().listings(), i <= 3 ? 0 : 1) << i;
  }
}

TEST_F(PathResolverTest, ManyLookupsToComeInALargeDirectoryOfOtherCasesListItAtOnce) {
  struct Case {
    const char* what;
    int64_t expected;     // lookups announced; 0 for none
    const char* prefix;   // of the files' names; nullptr: they are missing
    int listings_after_two;
  };
  // A lower-case name costs one try, a mixed-case one 33.
  const Case kCases[] = {
      {"more to come in lower case than tries pay for", 10000, "bb", 1},
      {"fewer to come in lower case than tries pay for", 1000, "bb", 0},
      {"many to come, names in mixed case", 1000, "Bb", 1},
      {"none announced", 0, "Bb", 0},
      {"a few to come", 3, "Bb", 0},
      {"many to come, names missing", 1000, nullptr, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ClearScratch();
    MakeDir("mail");
    for (int i = 1; i <= 3; ++i) {
      if (c.prefix != nullptr) WriteFile("mail/" + std::string(c.prefix) + std::to_string(i) + ".msg", std::to_string(i));
    }
    // Room for 100 tries of five-letter names (32 variants each).
    SizedDirectoryFileSystem sized(20 * 5 * 100 * 32);
    Files files(sized);
    if (c.expected > 0) files.ExpectLookupsBeside("mail/BB3.MSG", c.expected);
    for (int i = 1; i <= 2; ++i) {
      const std::string formed = "mail/BB" + std::to_string(i) + ".MSG";
      std::string line;
      EXPECT_EQ(ErrorOf([&] { line = ReadThrough(files, formed); }), c.prefix != nullptr ? 0 : kFileNotFound);
      EXPECT_EQ(line, c.prefix != nullptr ? std::to_string(i) : "");
    }
    EXPECT_EQ(files.resolver().listings(), c.listings_after_two);
  }
}

TEST_F(PathResolverTest, MissingNameAmongManyToComeInALowerCaseDirectoryCostsItsTriesAndNoListing) {
  WriteFile("mail/messages.dat", "index");
  for (int i = 1; i <= 40; ++i) {
    if (i != 7) WriteFile("mail/bb" + std::to_string(i) + ".msg", std::to_string(i));
  }
  // Room for 200 tries: the missing name's 32 and a try for each of the
  // others fit; 40 lookups at 32 tries each would not.
  SizedDirectoryFileSystem sized(20 * 5 * 200);
  Files files(sized);
  EXPECT_EQ(ReadThrough(files, "mail/MESSAGES.DAT"), "index");
  files.ExpectLookupsBeside("mail/BB1.MSG", 40);
  for (int i = 1; i <= 40; ++i) {
    SCOPED_TRACE(i);
    std::string line;
    EXPECT_EQ(ErrorOf([&] { line = ReadThrough(files, "mail/BB" + std::to_string(i) + ".MSG"); }),
              i == 7 ? kFileNotFound : 0);
    EXPECT_EQ(line, i == 7 ? "" : std::to_string(i));
  }
  EXPECT_EQ(files.resolver().listings(), 0);
}

TEST_F(PathResolverTest, NameFoundByTriesIsGuessedNextTime) {
  WriteFile("mail/messages.dat", "index");
  SizedDirectoryFileSystem sized(int64_t{1} << 30);
  Files files(sized);
  EXPECT_EQ(ReadThrough(files, "mail/MESSAGES.DAT"), "index");
  const int stats = sized.stats;
  EXPECT_EQ(ReadThrough(files, "mail/MESSAGES.DAT"), "index");
  EXPECT_EQ(sized.stats, stats);
  // Once it is gone, the guess fails and the tries are made again.
  files.Delete("mail/MESSAGES.DAT");
  WriteFile("mail/Messages.Dat", "another");
  EXPECT_EQ(ReadThrough(files, "mail/MESSAGES.DAT"), "another");
  EXPECT_EQ(files.resolver().listings(), 0);
}

TEST_F(PathResolverTest, NamesInALowerCaseDirectoryCostAFewLookupsAndNoListing) {
  // The first as written, then in lower case: no walk through the variants
  // before it (2,047 of them for MESSAGES.DAT); the next ones are guessed in
  // lower case once the name as written is found missing.
  WriteFile("mail/messages.dat", "index");
  WriteFile("mail/bb1.msg", "one");
  WriteFile("mail/bb2.msg", "two");
  WriteFile("mail/BB2.MSG", "TWO");  // as written: it wins
  SizedDirectoryFileSystem sized(int64_t{1} << 30);
  Files files(sized);
  EXPECT_EQ(ReadThrough(files, "mail/MESSAGES.DAT"), "index");
  const int stats = sized.stats;
  EXPECT_EQ(ReadThrough(files, "mail/BB1.MSG"), "one");
  EXPECT_EQ(sized.stats - stats, 1);
  EXPECT_EQ(ReadThrough(files, "mail/BB2.MSG"), "TWO");
  EXPECT_EQ(files.resolver().listings(), 0);
}

TEST_F(PathResolverTest, MissingFileInALargeDirectoryIsCreatedAsWritten) {
  WriteFile("mail/bb1.msg", "one");
  SizedDirectoryFileSystem sized(int64_t{1} << 30);
  Files files(sized);
  files.OpenForAppending(kTextChannel, "mail/BB2.MSG");
  files.CloseAll();
  EXPECT_EQ(ReadThrough(files, "mail/bb2.msg"), "");
  files.OpenForAppending(kTextChannel, "mail/BB1.MSG");
  files.Write(kTextChannel, "+");
  files.CloseAll();
  EXPECT_EQ(Entries("mail"), (std::vector<std::string>{"BB2.MSG", "bb1.msg"}));
  EXPECT_EQ(ReadFile("mail/bb1.msg"), "one+");
  EXPECT_EQ(files.resolver().listings(), 0);
}

}  // namespace
}  // namespace tarvex
